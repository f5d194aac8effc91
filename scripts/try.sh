#!/usr/bin/env bash
# Builds quendar and quendar-sim, starts the simulated board and opens quendar's command loop
# on it in this terminal (at least 80x25). QU (or Ctrl-D at the prompt) ends the loop; the
# simulator stops with it. The board keeps its memory and EEPROM in .try-board.state between
# runs; the sample images samples/demo.ser and samples/demo.bin are in the current directory.
#   scripts/try.sh [--pace] [-- quendar options]
#     --pace  the simulated line holds every byte for its time at 115200 bit/s
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sim.sh
bash scripts/setup.sh

sim_options=()
quendar_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --pace) sim_options+=(--pace) ;;
    --) shift; quendar_options=("$@"); break ;;
    *) echo "usage: scripts/try.sh [--pace] [-- quendar options]" >&2; exit 2 ;;
  esac
  shift
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quendar quendar-sim >/dev/null

work=$(mktemp -d)
cleanup() {
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

start_sim try "$work/sim.out" --state .try-board.state ${sim_options[@]+"${sim_options[@]}"}

cd samples
status=0
../build/bin/quendar -l"$sim_line" ${quendar_options[@]+"${quendar_options[@]}"} || status=$?
exit "$status"
