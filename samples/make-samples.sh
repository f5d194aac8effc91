#!/usr/bin/env bash
# Writes the sample images into DIR with mkofp: five sections (the fifth, 1500 words at
# 0x1000, is the program a burn writes), then the zero size that load-and-run needs.
#   samples/make-samples.sh [MKOFP [DIR]]
# MKOFP defaults to build/bin/mkofp of this tree, else mkofp on PATH; DIR to samples/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage() {
  echo "usage: samples/make-samples.sh [MKOFP [DIR]]" >&2
  echo "  MKOFP  the mkofp program (default: build/bin/mkofp, else mkofp on PATH;" >&2
  echo "         build it with: cmake -S . -B build && cmake --build build --target mkofp)" >&2
  echo "  DIR    where demo.ser and demo.bin go (default: samples/)" >&2
  exit 2
}
[ $# -le 2 ] || usage
case "${1:-}" in -h | --help) usage ;; esac
if [ $# -ge 1 ]; then
  mkofp=$1
elif [ -x "$here/../build/bin/mkofp" ]; then
  mkofp=$here/../build/bin/mkofp
elif command -v mkofp >/dev/null; then
  mkofp=$(command -v mkofp)
else
  echo "make-samples: no mkofp found in build/bin or on PATH" >&2
  usage
fi
[ -x "$mkofp" ] || { echo "make-samples: $mkofp is not a program" >&2; usage; }
dir=${2:-$here}
sections=(809800:16 809c00:64 809d00:8 809e00:32 1000:1500)
"$mkofp" "$dir/demo.ser" "${sections[@]}"
"$mkofp" "$dir/demo.bin" "${sections[@]}"
