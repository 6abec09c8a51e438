#!/usr/bin/env bash
# Measures the runner beside other C++ test frameworks in one interleaved
# run: builds each peer's executable of 3 trivial tests with the same
# compiler and -O2 as the runner's bench build, then runs
# bench_whole_process with them added, which prints every ratio together.
#
#   bench/peers.sh [BENCH_BUILD_DIR] [bench_whole_process arguments...]
#
# The peers (GoogleTest, doctest, Catch2 2) come from Debian's packages and
# are needed only here, never by the product's build: a missing one is
# installed with apt-get when the script runs as root, and skipped otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
shift || true
whole_process=$build/bench/bench_whole_process
if [ ! -x "$whole_process" ]; then
  echo "build the benchmarks first: cmake --preset bench && cmake --build --preset bench" >&2
  exit 1
fi
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cxx=${cxx:-c++}

have_header() { [ -f "/usr/include/$1" ]; }
want() {
  local header=$1 package=$2
  if ! have_header "$header" && [ "$(id -u)" = 0 ]; then
    apt-get install -y -qq "$package" >/dev/null || true
  fi
  have_header "$header"
}

# The system-call and thread counts need strace.
if ! command -v strace >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq strace >/dev/null || true
fi

out=$build/bench/peers
mkdir -p "$out"
cd "$out"

# Three trivial tests, each checking one integer, as the runner's 3-test
# executable and floor do.
if want gtest/gtest.h libgtest-dev; then
  cat >three_gtest.cpp <<'EOF'
#include <gtest/gtest.h>
static volatile int value = 1;
TEST(Peer, First) { EXPECT_EQ(value, 1); }
TEST(Peer, Second) { EXPECT_EQ(value, 1); }
TEST(Peer, Third) { EXPECT_EQ(value, 1); }
EOF
  "$cxx" -std=c++20 -O2 three_gtest.cpp -o three_gtest -lgtest_main -lgtest -pthread
fi
if want doctest/doctest.h doctest-dev; then
  cat >three_doctest.cpp <<'EOF'
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
static volatile int value = 1;
TEST_CASE("first") { CHECK(value == 1); }
TEST_CASE("second") { CHECK(value == 1); }
TEST_CASE("third") { CHECK(value == 1); }
EOF
  "$cxx" -std=c++20 -O2 three_doctest.cpp -o three_doctest
fi
if want catch2/catch.hpp catch2; then
  cat >three_catch2.cpp <<'EOF'
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
static volatile int value = 1;
TEST_CASE("first") { CHECK(value == 1); }
TEST_CASE("second") { CHECK(value == 1); }
TEST_CASE("third") { CHECK(value == 1); }
EOF
  "$cxx" -std=c++20 -O2 three_catch2.cpp -o three_catch2
fi
cd - >/dev/null

BENCH_PEERS_DIR=$(cd "$out" && pwd) exec "$whole_process" "$@"
