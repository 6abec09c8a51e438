// A fixture whose one test ends its process on the first try and passes on
// the next (it keeps a marker in TEST_TMPDIR), for the check that an
// isolated run retries a test that took its child down in a fresh child.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(exits_on_first_try) {
    const char* dir = std::getenv("TEST_TMPDIR");
    test_runner::assert_true(dir != nullptr, "TEST_TMPDIR is not set");
    const std::filesystem::path marker = std::filesystem::path(dir) / "tried";
    if (!std::filesystem::exists(marker)) {
        std::ofstream(marker) << "tried\n";
        std::exit(9);
    }
}
