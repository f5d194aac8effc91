#!/usr/bin/env bash
# Builds quendar, quendar-sim and mkofp into build/bin, starts quendar-sim on a
# pseudo-terminal, burns the sample program image into it with quendar and shows what the
# board received and now holds. Each stage prints one line; its output goes to a log in build/.
#   scripts/demo.sh [--pace] [--bin]
#     --pace  the simulated line holds every byte for its time at 115200 bit/s
#     --bin   burn the raw sample (samples/demo.bin) instead of the hex text one
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
source scripts/sim.sh

sim_options=()
image=samples/demo.ser
for arg in "$@"; do
  case "$arg" in
    --pace) sim_options+=(--pace --burn-ms 5) ;;
    --bin) image=samples/demo.bin ;;
    *) echo "usage: scripts/demo.sh [--pace] [--bin]" >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh

stage demo "configuring build/" build/demo-configure.log \
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage demo "building quendar, quendar-sim and mkofp into build/bin" build/demo-build.log \
  cmake --build build -j "$(nproc)" --target quendar quendar-sim mkofp

work=$(mktemp -d)
cleanup() {
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

start_sim demo "$work/sim.out" --trace "$work/trace.txt" --state "$work/board.state" \
  ${sim_options[@]+"${sim_options[@]}"}

echo "demo: quendar-sim is serving $sim_line"
echo "\$ quendar -l$sim_line -p$image"
status=0
build/bin/quendar -l"$sim_line" -p"$image" || status=$?
echo "quendar exit status: $status"

stop_sim

echo
echo "Packets the board received:"
sed -n 's/^rx [0-9]* \([A-Z_]*\)(.*/\1/p' "$work/trace.txt" | uniq -c
echo "Its status record now:"
sed -n 's/^status //p' "$work/board.state" | tr ' ' '\n' |
  grep -E '^(active|start|size|build_ID|checksum|sChecksum)=' | sed 's/^/  /'
exit "$status"
