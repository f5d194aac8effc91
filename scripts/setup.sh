#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
# As root it installs them, keeping apt-get's output in build/setup.log; otherwise it prints
# the one apt-get line to run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh

# srecord, python3-intelhex and binutils: the hex files are tested against their tools; git:
# the format check walks the tracked files; nlohmann-json3-dev and libssl-dev: the operation
# record writes its JSON with the one and takes its SHA-256 with the other; ser2net: the remote
# lines are tested through it (the tests run their own on 127.0.0.1); python3-serial and
# python3-pytest: the Python client's tests, and pyserial's RFC 2217 server in front of the
# simulator.
packages=(cmake make g++ git libgtest-dev libgmock-dev libbenchmark-dev tmux clang-format
  nlohmann-json3-dev libssl-dev ser2net
  groff-base man-db srecord python3-intelhex binutils python3-serial python3-pytest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: the packages quendar needs are installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  install_missing() {
    apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"
  }
  stage setup "installing ${missing[*]}" build/setup.log install_missing
else
  echo "quendar needs these packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
