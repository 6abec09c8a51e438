// A fixture whose tests end their process on the first try and pass on the
// next (each keeps a marker in TEST_TMPDIR), for the checks that an
// isolated run never lets such a test pass plain: one calls exit, which the
// runner sees; the others end their process in ways no handler sees
// (SIGKILL, as the out-of-memory killer sends, and _exit).

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "test_runner/test_runner.hpp"

namespace {

// True on the test's first try in this directory, whose marker it leaves.
bool first_try(std::string_view test) {
    const char* dir = std::getenv("TEST_TMPDIR");
    test_runner::assert_true(dir != nullptr, "TEST_TMPDIR is not set");
    const std::filesystem::path marker = std::filesystem::path(dir) / test;
    if (std::filesystem::exists(marker)) {
        return false;
    }
    std::ofstream(marker) << "tried\n";
    return true;
}

}  // namespace

TEST_RUNNER_TEST(exits_on_first_try) {
    if (first_try("exits_on_first_try")) {
        std::exit(9);
    }
}

TEST_RUNNER_TEST(killed_on_first_try) {
    if (first_try("killed_on_first_try")) {
#if defined(_WIN32)
        // Ended from outside as far as the runner can tell: no handler runs.
        TerminateProcess(GetCurrentProcess(), 9);
#else
        ::kill(::getpid(), SIGKILL);
#endif
    }
}

TEST_RUNNER_TEST(underscore_exits_0_on_first_try) {
    if (first_try("underscore_exits_0_on_first_try")) {
        ::_exit(0);
    }
}

TEST_RUNNER_TEST(underscore_exits_3_on_first_try) {
    if (first_try("underscore_exits_3_on_first_try")) {
        ::_exit(3);
    }
}

TEST_RUNNER_TEST(z_passes) {}
