// A test that counts the threads of its process, for the check that a run
// starts no thread but its tests' (Linux, where /proc lists them).

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "support/sanitized.hpp"
#include "test_runner/test_runner.hpp"

namespace {

std::size_t threads_now() {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

// Before the run: the main thread alone.
const std::size_t before_the_run = threads_now();

}  // namespace

TEST_RUNNER_TEST(runs_beside_the_main_thread_alone) {
    if (test_support::thread_sanitized) {
        test_runner::skip("ThreadSanitizer keeps a thread of its own");
    }
    std::cout << "threads before the run: " << before_the_run << "\n";
    test_runner::assert_eq(threads_now(), before_the_run + 1);
}
