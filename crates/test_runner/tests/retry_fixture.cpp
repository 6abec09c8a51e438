// A fixture of tests that fail on their first try and pass on the next (they
// keep a marker in TEST_TMPDIR), one that always fails and one that passes,
// for the checks of retries and of how each report names a flaky test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "test_runner/test_runner.hpp"

namespace {

// Fails when `marker` is not there yet, leaving it behind for the next try.
void fail_first_time(const std::string& marker) {
    const char* dir = std::getenv("TEST_TMPDIR");
    test_runner::assert_true(dir != nullptr, "TEST_TMPDIR is not set");
    const std::filesystem::path path = std::filesystem::path(dir) / marker;
    if (!std::filesystem::exists(path)) {
        std::ofstream(path) << "tried\n";
        std::cout << "first try of " << marker << "\n";
        test_runner::fail("not this time");
    }
    std::cout << "later try of " << marker << "\n";
}

}  // namespace

TEST_RUNNER_TEST(always_fails) {
    std::cout << "trying\n";
    test_runner::fail("still broken");
}

TEST_RUNNER_TEST(flaky_once) {
    fail_first_time("flaky_once");
}

TEST_RUNNER_TEST(own_retries_flaky, test_runner::retries(1)) {
    fail_first_time("own_retries_flaky");
}

TEST_RUNNER_TEST(passes) {}
