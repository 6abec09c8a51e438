// A fixture whose failed checks happen where the runner must look for them:
// on threads a test starts, on a thread that outlives its test, and just
// before the test crashes or hangs.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "test_runner/test_runner.hpp"

namespace {

using test_runner::expect_eq;

std::atomic<bool> late_check_done{false};

// Set as the thread of the test that declares it ends, long after its
// result was settled.
std::atomic<bool> test_thread_ended{false};
struct MarksThreadEnd {
    ~MarksThreadEnd() { test_thread_ended = true; }
};

}  // namespace

TEST_RUNNER_TEST(checks_fail_on_threads_it_joins) {
    std::thread child([] {
        expect_eq(2 * 2, 5);
        std::thread grandchild([] { TEST_RUNNER_EXPECT(2 > 5); });
        grandchild.join();
    });
    child.join();
    std::cout << "the body went on to its end\n";
}

// Fails a check on a thread that outlives it: too late to be its failure,
// and never another test's.
TEST_RUNNER_TEST(leaves_a_thread_that_fails_a_check) {
    thread_local MarksThreadEnd marker;
    (void)&marker;
    std::thread([] {
        while (!test_thread_ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        expect_eq(std::string("late"), std::string("on time"));
        late_check_done = true;
    }).detach();
}

// Runs while the late check fails (with one thread, after the test above;
// with two, beside it).
TEST_RUNNER_TEST(passes_while_a_late_check_fails) {
    while (!late_check_done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_RUNNER_TEST(fails_a_check_then_aborts) {
    std::cout << "about to fail a check\n";
    expect_eq(1 + 1, 3);  // before the abort
    std::abort();
}

TEST_RUNNER_TEST(fails_a_check_then_segfaults) {
    std::cout << "about to fail a check\n";
    expect_eq(1 + 1, 3);  // before the bad access
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

TEST_RUNNER_TEST(fails_a_check_then_hangs) {
    std::cout << "about to fail a check\n";
    expect_eq(1 + 1, 3);  // before the hang
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
