// Tests that make life hard for the report files: one outlasts the reader
// of its console, one changes the process's working directory, one closes
// standard output, and some end the process where nothing can catch it.

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#endif
#include <unistd.h>

#include "test_runner/test_runner.hpp"

// Waits (up to 10 s) until standard output, a pipe, has no reader left, so
// the runner's next console line is written to a closed pipe.
#if !defined(_WIN32)
TEST_RUNNER_TEST(outlives_the_console_reader) {
    pollfd out{STDOUT_FILENO, 0, 0};
    for (int waited = 0; waited < 1000 && (out.revents & POLLERR) == 0; ++waited) {
        (void)::poll(&out, 1, 10);
    }
    test_runner::assert_true((out.revents & POLLERR) != 0, "the console's reader went away");
}
#endif

TEST_RUNNER_TEST(changes_directory) {
    test_runner::assert_eq(::chdir("/"), 0);
}

TEST_RUNNER_TEST(closes_stdout) {
    test_runner::assert_eq(::close(STDOUT_FILENO), 0);
}

// Endings nothing in the process can see coming or catch.
TEST_RUNNER_TEST(exits_at_once) {
    ::_exit(0);
}

#if !defined(_WIN32)
TEST_RUNNER_TEST(kills_itself) {
    ::kill(::getpid(), SIGKILL);
    for (;;) {
        ::pause();
    }
}
#endif

// Passes on its first run, ends the process on its second (a later round
// of a repeated run).
TEST_RUNNER_TEST(exits_at_once_on_its_second_run) {
    static int runs = 0;
    if (++runs == 2) {
        ::_exit(0);
    }
}

TEST_RUNNER_TEST(z_passes) {}
