// A fixture whose tests never end on their own: one spins, one sleeps, one
// waits for a lock that is never released, one for a process it started;
// and one with a time limit of its own. For the checks that a time limit stops each of them and the
// reports stay whole.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "test_runner/test_runner.hpp"

namespace {
std::atomic<bool> forever{true};
}  // namespace

TEST_RUNNER_TEST(a_passes) {
    std::cout << "a passing test's output\n";
}

TEST_RUNNER_TEST(hangs_spinning) {
    std::cout << "spinning\n";
    // A loop without a side effect may be taken as ending, and an optimiser
    // that sees `forever` never change removes it: the volatile count keeps
    // the spin.
    volatile unsigned long spins = 0;
    while (forever.load(std::memory_order_relaxed)) {
        spins = spins + 1;
    }
}

TEST_RUNNER_TEST(hangs_sleeping) {
    while (forever) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

TEST_RUNNER_TEST(hangs_on_a_lock) {
    static std::mutex lock;
    std::atomic<bool> held{false};
    // The holder keeps the lock for ever: the test blocks on it for good.
    std::thread([&held] {
        const std::lock_guard hold(lock);
        held = true;
        while (forever) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }).detach();
    while (!held) {
        std::this_thread::yield();
    }
    const std::lock_guard wait(lock);
}

TEST_RUNNER_TEST(own_limit_sleeps, test_runner::time_limit(std::chrono::milliseconds(300))) {
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Waits for a process it started, which would outlive the run: stopped at
// the limit, the process must end with it.
TEST_RUNNER_TEST(waits_for_a_process) {
    std::cout << "starting a process\n";
    test_runner::assert_eq(std::system("sleep 20"), 0);
}

TEST_RUNNER_TEST(z_passes) {
    std::cout << "another passing test's output\n";
}
