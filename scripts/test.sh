#!/usr/bin/env bash
# Checks the formatting, builds everything and runs the whole test suite, then again under
# ASan and UBSan. Each stage prints one line; its output goes to a log in build/ or
# build-asan/, shown when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
bash scripts/setup.sh

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

# Every tracked C++ source as the repository's .clang-format lays it out.
check_format() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}
stage test "checking the format" build/test-format.log check_format

# ctest on one build directory, every test, with the output of those that fail. Four tests a
# core: the end-to-end cases mostly sleep in their waits (those on the real clock start first).
run_tests() {
  ctest --test-dir "$1" --output-on-failure -j "$((jobs * 4))"
}

# Debug information as line tables only (-g1): the code is the same, a failure's backtrace
# still names functions, files and lines, and full debug information is most of the build's
# time. A build for gdb is configured without these.
for kind in plain asan; do
  dir=build
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
  if [ "$kind" = asan ]; then
    dir=build-asan
    options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUENDAR_SANITIZE=ON
      -DQUENDAR_BENCH=OFF)
  fi
  stage test "configuring $dir/ ($kind)" "$dir/test-configure.log" \
    cmake -S . -B "$dir" "${options[@]}" -DQUENDAR_WERROR=$werror
  stage test "building in $dir/" "$dir/test-build.log" cmake --build "$dir" -j "$jobs"
  stage test "testing in $dir/" "$dir/test-run.log" run_tests "$dir"
  # ctest's summary, "100% tests passed, 0 tests failed out of N", as "N passed, F failed".
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$dir/test-run.log")
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  echo "$kind: $((total - failed)) passed, $failed failed"
done
