// A fixture whose tests end the process from a thread they start, or from a
// thread that one starts, for the checks that the ending is blamed on the
// test that started the thread, and that a stack overflow there is reported
// as on the test's own thread.

#if defined(_WIN32)
#include <windows.h>
#endif
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "deep_recursion.hpp"
#include "test_runner/test_runner.hpp"

namespace {

void in_a_thread(void (*work)()) {
    std::thread thread(work);
    thread.join();
}

}  // namespace

TEST_RUNNER_TEST(a_passes) {
    std::cout << "a passing test's output\n";
}

TEST_RUNNER_TEST(thread_aborts) {
    std::cout << "starting a thread that aborts\n";
    in_a_thread([] { std::abort(); });
}

TEST_RUNNER_TEST(thread_exits_6) {
    in_a_thread([] { std::exit(6); });
}

TEST_RUNNER_TEST(thread_overflows_its_stack) {
    in_a_thread([] { std::exit(fixture::recurse(0)); });
}

TEST_RUNNER_TEST(thread_of_a_thread_aborts) {
    in_a_thread([] { in_a_thread([] { std::abort(); }); });
}

// The thread is stopped by a fault while it allocates, most likely inside
// the allocator holding a lock (blocks this size skip the per-thread cache):
// closing the reports must not need that lock.
//
// On Windows every thread's blocks come from one heap under one lock, which
// the closing needs too: a thread stopped holding it stalls the closing
// until the ending's time bound, a known limit there. The thread is stopped
// between blocks instead (it spins without allocating), which still checks
// that a fault on a thread the test started is the test's, wherever it hits.
TEST_RUNNER_TEST(thread_crashes_while_allocating) {
    std::atomic<bool> allocating{false};
#if defined(_WIN32)
    std::thread thread([&allocating] {
        for (;;) {
            allocating.store(true, std::memory_order_relaxed);
        }
    });
#else
    std::thread thread([&allocating] {
        for (std::size_t size = 4096;; size = size % 65536 + 4096) {
            void* volatile block = std::malloc(size);
            allocating.store(true, std::memory_order_relaxed);
            std::free(block);
        }
    });
#endif
    while (!allocating.load()) {
    }
#if defined(_WIN32)
    // No signal can be sent to a thread here: it is stopped where it is and
    // sent on to address 0, an access violation wherever it was.
    const HANDLE handle = pthread_gethandle(thread.native_handle());
    SuspendThread(handle);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(handle, &context);
    context.Rip = 0;
    SetThreadContext(handle, &context);
    ResumeThread(handle);
#else
    pthread_kill(thread.native_handle(), SIGSEGV);
#endif
    thread.join();
}

TEST_RUNNER_TEST(z_passes) {
    std::cout << "a passing test's output\n";
}
