// A fixture that prints where no test can own the bytes: from a static
// constructor before main, and from a thread its test left running that
// prints once the run is over. For the check that a report on standard
// output stays the report's alone.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "test_runner/test_runner.hpp"

namespace {

const bool printed_before_main = [] {
    std::printf("printf before main\n");
    std::cout << "cout before main\n";
    return true;
}();

std::atomic<bool> thread_started{false};
std::atomic<bool> run_over{false};
std::atomic<bool> printed_after{false};

// Destroyed as the process ends, after main returned: the run is over. It
// lets the test's thread print, and waits (a while) for it.
struct LetsTheThreadPrint {
    LetsTheThreadPrint() = default;
    LetsTheThreadPrint(const LetsTheThreadPrint&) = delete;
    LetsTheThreadPrint& operator=(const LetsTheThreadPrint&) = delete;
    ~LetsTheThreadPrint() {
        run_over = true;
        for (int i = 0; i < 5000 && thread_started && !printed_after; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
} lets_the_thread_print;

}  // namespace

TEST_RUNNER_TEST(leaves_a_thread_that_prints_after_the_run) {
    test_runner::assert_true(printed_before_main, "the static constructor ran");
    thread_started = true;
    std::thread([] {
        while (!run_over) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::printf("printf after the run\n");
        std::cout << "cout after the run\n" << std::flush;
        std::fflush(stdout);
        printed_after = true;
    }).detach();
}

TEST_RUNNER_TEST(passes) {}
