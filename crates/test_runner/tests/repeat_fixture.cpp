// A fixture for repeated runs: a test that passes, and one that fails on
// its run number FAIL_IN_ROUND (when set), or aborts on CRASH_IN_ROUND, counting its runs in a file
// in TEST_TMPDIR so that the count holds across isolated children.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(passes) {
    std::cout << "a passing test's output\n";
}

TEST_RUNNER_TEST(fails_in_one_round) {
    const char* dir = std::getenv("TEST_TMPDIR");
    test_runner::assert_true(dir != nullptr, "TEST_TMPDIR is not set");
    const std::filesystem::path path = std::filesystem::path(dir) / "runs";
    int runs = 0;
    std::ifstream(path) >> runs;
    ++runs;
    std::ofstream(path) << runs;
    std::cout << "run " << runs << "\n";
    const char* fail_in = std::getenv("FAIL_IN_ROUND");
    if (fail_in != nullptr && runs == std::atoi(fail_in)) {
        test_runner::fail("failed on run " + std::to_string(runs));
    }
    // Or ends the process on run CRASH_IN_ROUND.
    const char* crash_in = std::getenv("CRASH_IN_ROUND");
    if (crash_in != nullptr && runs == std::atoi(crash_in)) {
        std::abort();
    }
}
