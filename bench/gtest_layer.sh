#!/usr/bin/env bash
# The GoogleTest layer beside GoogleTest itself, outside the product's
# build: the compile and link time of GoogleTest's ten samples against
# test_runner::gtest_main and against GoogleTest, side by side, then the
# run time of a suite in which one test crashes and of one in which one
# test hangs. The layer goes on past the crash (TEST_ISOLATE=1) and stops
# the hang (TEST_TIME_LIMIT); GoogleTest dies at the crash and hangs, so
# its hanging run is bounded with `timeout`.
#
#   bench/gtest_layer.sh [BUILD_DIR]
#
# BUILD_DIR holds the layer's libraries (default build/bench; build them
# with `cmake --build BUILD_DIR --target test_runner_gtest_main`). The
# samples and GoogleTest come from Debian's googletest and libgtest-dev
# packages. ROUNDS=N builds every sample N times and keeps the median.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${1:-build/bench}
samples=/usr/src/googletest/googletest/samples
rounds=${ROUNDS:-3}
hang_limit=${HANG_LIMIT:-2}
hang_bound=${HANG_BOUND:-20}

lib() {
  find "$build" -name "lib$1.a" -print -quit 2>/dev/null
}
runner_lib=$(lib test_runner)
gtest_lib=$(lib test_runner_gtest)
gtest_main_lib=$(lib test_runner_gtest_main)
if [ -z "$runner_lib" ] || [ -z "$gtest_lib" ] || [ -z "$gtest_main_lib" ]; then
  echo "build the layer first: cmake --build $build --target test_runner_gtest_main" >&2
  exit 1
fi
if [ ! -f "$samples/sample1_unittest.cc" ] || [ ! -f /usr/include/gtest/gtest.h ]; then
  echo "needs Debian's googletest (the samples) and libgtest-dev (GoogleTest)" >&2
  exit 1
fi
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
cxx=${cxx:-c++}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Both sides are built the same way: -std=c++20 -O2, every source in one
# command. The layer's own gtest/gtest.h comes first on the include path.
flags=(-std=c++20 -O2 -I"$samples")
ours_includes=(-I"$root/crates/test_runner/gtest/include" -I"$root/crates/test_runner/include")
build_ours() {  # output, main library, sources...
  local out=$1 main=$2
  shift 2
  "$cxx" "${flags[@]}" "${ours_includes[@]}" "$@" -o "$out" ${main:+"$main"} "$gtest_lib" "$runner_lib" -pthread
}
build_theirs() {  # output, main library, sources...
  local out=$1 main=$2
  shift 2
  "$cxx" "${flags[@]}" "$@" -o "$out" ${main:+"$main"} -lgtest -pthread
}

now() { date +%s.%N; }
# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# Seconds taken by a command, its output discarded.
seconds() {
  local start
  start=$(now)
  "$@" >/dev/null 2>&1 || true
  echo "$(now) - $start" | bc -l
}

# sample: its sources (samples 9 and 10 have a main of their own).
sample_sources=(
  "sample1:sample1_unittest.cc sample1.cc"
  "sample2:sample2_unittest.cc sample2.cc"
  "sample3:sample3_unittest.cc"
  "sample4:sample4_unittest.cc sample4.cc"
  "sample5:sample5_unittest.cc sample1.cc"
  "sample6:sample6_unittest.cc"
  "sample7:sample7_unittest.cc"
  "sample8:sample8_unittest.cc"
  "sample9:sample9_unittest.cc"
  "sample10:sample10_unittest.cc"
)

echo "Compile and link, -O2, median of $rounds (seconds; $cxx)"
printf '%-10s %10s %12s %8s\n' sample layer GoogleTest ratio
total_ours=0
total_theirs=0
for entry in "${sample_sources[@]}"; do
  sample=${entry%%:*}
  read -r -a files <<<"${entry#*:}"
  files=("${files[@]/#/$samples/}")
  if [ "$sample" = sample9 ] || [ "$sample" = sample10 ]; then
    ours_main=""
    theirs_main=""
  else
    ours_main=$gtest_main_lib
    theirs_main=-lgtest_main
  fi
  ours_times=()
  theirs_times=()
  for _ in $(seq "$rounds"); do
    # Interleaved, so that a change in the machine's load touches both.
    ours_times+=("$(seconds build_ours "$work/${sample}_ours" "$ours_main" "${files[@]}")")
    theirs_times+=("$(seconds build_theirs "$work/${sample}_theirs" "$theirs_main" "${files[@]}")")
  done
  ours=$(printf '%s\n' "${ours_times[@]}" | median)
  theirs=$(printf '%s\n' "${theirs_times[@]}" | median)
  if [ ! -x "$work/${sample}_ours" ] || [ ! -x "$work/${sample}_theirs" ]; then
    echo "$sample did not build" >&2
    exit 1
  fi
  total_ours=$(echo "$total_ours + $ours" | bc -l)
  total_theirs=$(echo "$total_theirs + $theirs" | bc -l)
  printf '%-10s %10.2f %12.2f %8.2f\n' "$sample" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
done
printf '%-10s %10.2f %12.2f %8.2f\n' total "$total_ours" "$total_theirs" \
  "$(echo "$total_ours / $total_theirs" | bc -l)"

# A suite of three tests, the second of which crashes or hangs.
cat >"$work/ending.cc" <<'CODE'
#include <cstdlib>
#include <thread>
#include "gtest/gtest.h"
static volatile int* nowhere = nullptr;
TEST(Ending, Before) { EXPECT_EQ(1, 1); }
TEST(Ending, Middle) {
  if (std::getenv("HANG") != nullptr) {
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  *nowhere = 1;
}
TEST(Ending, After) { EXPECT_EQ(1, 1); }
CODE
build_ours "$work/ending_ours" "$gtest_main_lib" "$work/ending.cc"
build_theirs "$work/ending_theirs" -lgtest_main "$work/ending.cc"

# Runs a command and prints its wall time, exit status and how many tests
# it reported passing.
timed_run() {  # label, command...
  local label=$1 start status=0 end out
  shift
  out=$work/run.out
  start=$(now)
  # Through a shell of its own (not replaced by the command, for the `exit`),
  # whose note of a killed child lands in $out.
  bash -c '"$@"; exit $?' run "$@" >"$out" 2>&1 || status=$?
  end=$(now)
  local passed
  passed=$(grep -c -E '^test .* \.\.\. ok$|^\[       OK \]' "$out" || true)
  printf '%-44s %8.3f s  status %3d  %d passed\n' "$label" "$(echo "$end - $start" | bc -l)" \
    "$status" "$passed"
}

echo
echo "A crash in the second of three tests"
timed_run "layer, TEST_ISOLATE=1" env TEST_ISOLATE=1 "$work/ending_ours"
timed_run "GoogleTest" "$work/ending_theirs"
echo
echo "A hang in the second of three tests"
# Alone, the run ends at the stopped test and names the one left; isolated,
# it goes on with it.
timed_run "layer, TEST_TIME_LIMIT=$hang_limit" env HANG=1 TEST_TIME_LIMIT="$hang_limit" \
  "$work/ending_ours"
timed_run "layer, TEST_TIME_LIMIT=$hang_limit TEST_ISOLATE=1" env HANG=1 \
  TEST_TIME_LIMIT="$hang_limit" TEST_ISOLATE=1 "$work/ending_ours"
timed_run "GoogleTest, stopped by timeout ${hang_bound}s" timeout "$hang_bound" \
  env HANG=1 "$work/ending_theirs"
