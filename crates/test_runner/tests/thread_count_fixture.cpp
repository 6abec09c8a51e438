// A test that counts the threads of its process, for the check that a run
// starts no thread but its tests' (Linux, where /proc lists them).

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <system_error>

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

// ThreadSanitizer starts a thread of its own, at a time of its choosing.
#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool thread_sanitizer = true;
#else
constexpr bool thread_sanitizer = false;
#endif
#else
constexpr bool thread_sanitizer = false;
#endif

// Before the run: the main thread alone.
const std::size_t before_the_run = threads_now();

}  // namespace

TEST_RUNNER_TEST(runs_beside_the_main_thread_alone) {
    if (thread_sanitizer) {
        test_runner::skip("ThreadSanitizer keeps a thread of its own");
    }
    std::cout << "threads before the run: " << before_the_run << "\n";
    test_runner::assert_eq(threads_now(), before_the_run + 1);
}
