#!/usr/bin/env bash
# Writes the sample images into DIR with mkofp: five sections (the fifth, 1500 words at
# 0x1000, is the program a burn writes), then the zero size that load-and-run needs.
#   samples/make-samples.sh MKOFP [DIR]     (DIR defaults to samples/)
set -euo pipefail
mkofp=$1
dir=${2:-$(dirname "$0")}
sections=(809800:16 809c00:64 809d00:8 809e00:32 1000:1500)
"$mkofp" "$dir/demo.ser" "${sections[@]}"
"$mkofp" "$dir/demo.bin" "${sections[@]}"
