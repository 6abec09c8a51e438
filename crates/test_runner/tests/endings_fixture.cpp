// A fixture whose tests end the process in the ways the crash fixture does
// not: by any signal whose default action ends it, raised on the test's
// thread or sent to the whole process, and tests that change what a signal
// does for themselves.

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "test_runner/test_runner.hpp"

namespace {

#if !defined(_WIN32)
// Should the process outlive what the test did to end it, the test fails
// saying so instead of passing after the wait.
void outlive(const char* what) {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    test_runner::fail(std::string("the process outlived ") + what + " by 30 s");
}

// Raised on the test's own thread, unblocked first (a parent may have left
// it blocked).
void raise_here(int signal) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    outlive("its signal");
}

// Sent to the whole process: the kernel picks the thread, most often the
// main one.
void send_to_process(int signal) {
    std::cout << "sending a signal to the process\n";
    ::kill(::getpid(), signal);
    outlive("its signal");
}

std::atomic<int> handled{0};

const pid_t fixture_pid = ::getpid();
#endif

}  // namespace

#if !defined(_WIN32)
// Under LeakSanitizer a forked child that exits checks for leaks, and memory
// held only by the parent's other threads (which the child does not have)
// looks leaked: the forked children here skip that check, so their status is
// their own. The sanitizer calls this hook by name; elsewhere it is unused.
extern "C" int __lsan_is_turned_off();
extern "C" int __lsan_is_turned_off() {
    return ::getpid() != fixture_pid ? 1 : 0;
}
#endif

TEST_RUNNER_TEST(a_passes) {
    std::cout << "a passing test's output\n";
}

#if !defined(_WIN32)
TEST_RUNNER_TEST(raises_sigtrap) {
    raise_here(SIGTRAP);
}
TEST_RUNNER_TEST(raises_sigsys) {
    raise_here(SIGSYS);
}
TEST_RUNNER_TEST(raises_sigxcpu) {
    raise_here(SIGXCPU);
}
TEST_RUNNER_TEST(raises_sigxfsz) {
    raise_here(SIGXFSZ);
}
TEST_RUNNER_TEST(raises_sigalrm) {
    raise_here(SIGALRM);
}
TEST_RUNNER_TEST(raises_sighup) {
    raise_here(SIGHUP);
}
TEST_RUNNER_TEST(raises_sigusr1) {
    raise_here(SIGUSR1);
}
TEST_RUNNER_TEST(raises_sigusr2) {
    raise_here(SIGUSR2);
}
TEST_RUNNER_TEST(raises_sigquit) {
    raise_here(SIGQUIT);
}

// The test's own handler is the one that runs, and the test goes on.
TEST_RUNNER_TEST(handles_its_own_sigusr2) {
    struct sigaction action {};
    action.sa_handler = [](int) { handled.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    sigaction(SIGUSR2, &action, &before);
    std::raise(SIGUSR2);
    sigaction(SIGUSR2, &before, nullptr);
    test_runner::assert_eq(handled.load(), 1);
}

TEST_RUNNER_TEST(sends_sigabrt_to_the_process) {
    send_to_process(SIGABRT);
}
TEST_RUNNER_TEST(sends_sigusr1_to_the_process) {
    send_to_process(SIGUSR1);
}

// Two threads call exit at the same moment, with statuses 0 and 3.
TEST_RUNNER_TEST(two_threads_exit_at_once) {
    std::atomic<bool> go{false};
    std::thread first([&go] {
        while (!go.load()) {
        }
        std::exit(0);
    });
    std::thread second([&go] {
        while (!go.load()) {
        }
        std::exit(3);
    });
    go.store(true);
    first.join();
    second.join();
}

// Forks children that end with exit, not _exit, while the parent's reports
// may hold lines not yet written; and that each start a thread while the
// parent's threads start and end theirs. Every child must end on its own.
TEST_RUNNER_TEST(forks_children_that_exit) {
    std::atomic<bool> stop{false};
    std::thread churn([&stop] {
        while (!stop.load()) {
            std::thread([] {}).join();
        }
    });
    int hung = 0;
    for (int i = 0; i < 50; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::thread([] {}).join();
            std::exit(0);
        }
        int status = -1;
        for (int waited = 0; waited < 20'000; ++waited) {  // 2 s
            if (::waitpid(child, &status, WNOHANG) == child) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (status == -1) {
            ++hung;
            ::kill(child, SIGKILL);
            (void)::waitpid(child, &status, 0);
        }
    }
    stop.store(true);
    churn.join();
    test_runner::assert_eq(hung, 0);
}

// Ends its own thread, unwinding it; the process goes on.
TEST_RUNNER_TEST(ends_its_thread) {
    std::cout << "ending the thread\n";
    pthread_exit(nullptr);
}

// The console cannot be written when the crash's reports are closed.
TEST_RUNNER_TEST(closes_stdout_then_aborts) {
    ::close(STDOUT_FILENO);
    std::abort();
}

// Its result is a line of a megabyte: the main thread writing it waits on a
// console read late...
TEST_RUNNER_TEST(full_pipe_a_prints_a_megabyte_then_fails) {
    const std::string line(1023, 'x');
    for (int i = 0; i < 1024; ++i) {
        std::cout << line << '\n';
    }
    test_runner::fail("failing after a megabyte of output");
}

// ... when this test's termination request comes, twice, as an impatient
// user sends it: to the process that writes the console, the parent when
// isolated (ENDINGS_IN_CHILD set). The first ends the write under way
// short; the second lands in the next, which finds the pipe full.
TEST_RUNNER_TEST(full_pipe_b_asks_to_be_terminated) {
    const pid_t runner = std::getenv("ENDINGS_IN_CHILD") != nullptr ? ::getppid() : ::getpid();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(runner, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(runner, SIGTERM);
    outlive("its SIGTERM");
}

// Passes, leaving a thread that ends the process 150 ms later, while the
// run closes its reports: as ENDINGS_LATE says (exit_0, abort, terminate).
TEST_RUNNER_TEST(leaves_a_thread_that_ends_the_process) {
    const char* const how = std::getenv("ENDINGS_LATE");
    const std::string late = how != nullptr ? how : "exit_0";
    std::thread([late] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (late == "abort") {
            std::abort();
        } else if (late == "terminate") {
            ::kill(::getpid(), SIGTERM);
        } else {
            std::exit(0);
        }
        std::this_thread::sleep_for(std::chrono::seconds(30));
    }).detach();
}
#endif

TEST_RUNNER_TEST(z_passes) {
    std::cout << "a passing test's output\n";
}
