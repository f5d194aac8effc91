#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing.
# As root it installs them; otherwise it prints the one apt-get line to run.
set -euo pipefail

# srecord, python3-intelhex and binutils: the hex files are tested against their tools.
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev tmux clang-format groff-base
  man-db srecord python3-intelhex binutils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "quendar needs these packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
