#!/usr/bin/env bash
# Builds everything and shows quendar's usage text. The burn demo against quendar-sim
# takes this place once the serial link and the burn are built in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
build/src/frame/quendar -h
