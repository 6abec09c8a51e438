// A fixture whose tests take the process down in every way a test can, for
// the checks of what the runner reports then (the runner fixture's table is
// fixed by its own contracts, and a run of it must never end this way).

#if !defined(_WIN32)
#include <signal.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "deep_recursion.hpp"
#include "test_runner/test_runner.hpp"

namespace {

void passes() {
    std::cout << "a passing test's output\n";
}

void null_dereference() {
    std::cout << "about to dereference null\n";
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

void calls_abort() {
    std::cout << "about to abort\n";
    std::abort();
}

void overflows_the_stack() {
    std::cout << "about to overflow the stack\n";
    std::exit(fixture::recurse(0));
}

void calls_terminate() {
    std::cout << "about to call std::terminate\n";
    std::terminate();
}

void throws_non_exception() {
    throw 42;
}

void prints_50_mb_then_fails() {
    std::string line(99, 'x');
    line += '\n';
    std::string chunk;
    for (int i = 0; i < 10'000; ++i) {
        chunk += line;
    }
    for (int i = 0; i < 50; ++i) {
        std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    test_runner::assert_true(false, "failing after 50 MB of output");
}

void starts_and_joins_a_thread() {
    std::uint64_t sum = 0;
    std::thread worker([&sum] {
        for (std::uint64_t i = 1; i <= 1000; ++i) {
            sum += i;
        }
    });
    worker.join();
    test_runner::assert_eq(sum, std::uint64_t{500500});
}

void exits_3() {
    std::cout << "about to exit with 3\n";
    std::exit(3);
}

void exits_0() {
    std::exit(0);
}

void quick_exits_4() {
#if defined(_WIN32) && !defined(_UCRT)
    // The older C runtime has no quick_exit.
    std::exit(4);
#else
    std::quick_exit(4);
#endif
}

// Asks for the process to be terminated. The signal goes to this thread,
// unblocked first: a signal sent to the whole process may land on any
// thread, and under the thread sanitizer one that lands on a thread that is
// ending is dropped. Should the process outlive the request, the test fails
// saying so instead of passing after the wait.
void terminated() {
    std::cout << "asking to be terminated\n";
#if !defined(_WIN32)
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
#endif
    std::raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    test_runner::fail("the process outlived its SIGTERM by 30 s");
}

constexpr std::string_view source = "crates/test_runner/tests/crash_fixture.cpp";

constexpr test_runner::TestDescriptor test(std::string_view name, std::uint64_t line,
                                           test_runner::TestFn fn) {
    return {.name = name,
            .source_file = source,
            .start_line = line,
            .start_col = 6,
            .end_line = line,
            .end_col = 6 + name.size(),
            .kind = test_runner::TestKind::unit,
            .test_fn = fn};
}

constexpr test_runner::TestDescriptor tests[] = {
    test("a_passes", 18, &test_runner::test_fn<&passes>),
    test("crash::null_dereference", 22, &test_runner::test_fn<&null_dereference>),
    test("crash::abort", 28, &test_runner::test_fn<&calls_abort>),
    test("crash::overflows_the_stack", 35, &test_runner::test_fn<&overflows_the_stack>),
    test("crash::terminate", 40, &test_runner::test_fn<&calls_terminate>),
    test("fails::throws_non_exception", 33, &test_runner::test_fn<&throws_non_exception>),
    test("fails::prints_50_mb", 37, &test_runner::test_fn<&prints_50_mb_then_fails>),
    test("threads::start_and_join", 50, &test_runner::test_fn<&starts_and_joins_a_thread>),
    test("exit::status_3", 61, &test_runner::test_fn<&exits_3>),
    test("exit::status_0", 66, &test_runner::test_fn<&exits_0>),
    test("exit::quick_exit_4", 70, &test_runner::test_fn<&quick_exits_4>),
    test("signal::terminated", 79, &test_runner::test_fn<&terminated>),
    test("z_passes", 18, &test_runner::test_fn<&passes>),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
