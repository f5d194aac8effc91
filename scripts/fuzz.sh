#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one from its seeds in
# fuzz/corpus/NAME for a bounded number of inputs or time, whichever ends first. One line per
# target as it ends (inputs run, exec/s, wall time and findings), and at the close a table of
# every target that says what ended its run: the inputs asked for, the time or a crash.
#
#   scripts/fuzz.sh [--runs N] [--time SECONDS] [--jobs N] [NAME...]
#
# --runs     inputs per target (default 10000000)
# --time     seconds per target at most (default 3600: the slowest targets need about 20
#            minutes for 10^7 inputs on four jobs)
# --jobs     fuzzing processes per target, libFuzzer's -fork (default 4)
# NAME       targets to run (default every fuzz_* program the build makes)
#
# New inputs go to build-fuzz/corpus/NAME (kept, so a second run goes on from them; the seeds
# in fuzz/corpus stay as they are), a finding to build-fuzz/findings/NAME/, each run's output
# to build-fuzz/fuzz-NAME.log. The files the targets write go to a directory on tmpfs
# (/dev/shm where there is one), removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/stages.sh

runs=10000000
seconds=3600
jobs=4
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -*) echo "usage: $0 [--runs N] [--time SECONDS] [--jobs N] [NAME...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# libFuzzer comes with clang; the tests' build does not need it, so setup.sh leaves it out.
if ! command -v clang++ >/dev/null; then
  echo "fuzz: the fuzz targets need clang; install it with: sudo apt-get install clang" >&2
  exit 1
fi

out=build-fuzz
stage fuzz "configuring $out/ with clang" "$out/fuzz-configure.log" \
  env CC=clang CXX=clang++ cmake -S . -B "$out" -DQUENDAR_FUZZ=ON
stage fuzz "building in $out/" "$out/fuzz-build.log" cmake --build "$out" -j "$jobs"

if [ ${#targets[@]} -eq 0 ]; then
  for program in "$out"/fuzz/fuzz_*; do targets+=("${program##*/fuzz_}"); done
fi

# The targets' own files and libFuzzer's job directories: many small writes, kept off the disk.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$shm/quendar-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# found KIND: how many KIND-* inputs (crash, leak, timeout, oom) the current run left.
found() { find "$findings" -type f -name "$1-*" -newer "$scratch/$name/started" | wc -l; }

# table ROW...: the closing table's columns, one line.
table() { printf '%-10s %10s %9s %7s %8s %9s %14s %s\n' "$@"; }

status=0
rows=()
for name in "${targets[@]}"; do
  program=$root/$out/fuzz/fuzz_$name
  [ -x "$program" ] || { echo "fuzz: no target $name ($program)" >&2; exit 2; }
  corpus=$root/$out/corpus/$name
  findings=$root/$out/findings/$name
  log=$out/fuzz-$name.log
  mkdir -p "$corpus" "$findings" "$scratch/$name"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  start=$(date +%s)
  touch "$scratch/$name/started"
  # A crash ends the run (its input lands in $findings); a slow input or one that takes too
  # much memory is counted and the run goes on. Each target runs in a directory of its own.
  (cd "$scratch/$name" && TMPDIR=$scratch/$name "$program" -fork="$jobs" -runs="$runs" \
    -max_total_time="$seconds" -timeout=20 -artifact_prefix="$findings/" "$corpus" \
    "${seeds[@]}") >"$log" 2>&1 || status=1
  wall=$(($(date +%s) - start))
  # The inputs run: libFuzzer's last progress line in fork mode, "#N: cov: ...". Its counts
  # of findings lag a job behind, so they are counted from what the run left in $findings.
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  inputs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"${last:-#0:}")
  crashes=$(($(found crash) + $(found leak)))
  timeouts=$(found timeout)
  ooms=$(found oom)
  rate=$((inputs / (wall > 0 ? wall : 1)))
  echo "$name: $inputs inputs, $rate exec/s, ${wall}s," \
    "$crashes crashes, $timeouts timeouts, $ooms out of memory (log: $log)"
  [ "$crashes" = 0 ] || echo "$name: its crash is in $findings/" >&2
  if [ "$crashes" != 0 ]; then
    ended=crash
  elif [ "$inputs" -ge "$runs" ]; then
    ended=inputs
  else
    ended="time"
  fi
  rows+=("$(table "$name" "$inputs" "$rate" "${wall}s" "$crashes" "$timeouts" "$ooms" "$ended")")
done
echo
table target inputs inputs/s wall crashes timeouts "out of memory" "ended by"
printf '%s\n' "${rows[@]}"
exit "$status"
