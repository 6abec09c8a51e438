// A fixture whose tests write through every standard stream, from their own
// thread and from threads they start, straight to descriptor 1, and from a
// thread that outlives its test; and tests that fork or start processes, for
// the checks that reports stay whole and every byte lands where it belongs.

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "test_runner/test_runner.hpp"

namespace {

void print_everywhere(const char* who) {
    std::cout << who << "cout\n";
    std::cerr << who << "cerr\n";
    std::clog << who << "clog\n";
    std::printf("%sprintf %d\n", who, 42);
    std::fputs(who, stdout);
    std::puts("puts");
    std::fputs(who, stdout);
    std::putchar('c');
    std::putchar('\n');
    std::fputs(who, stdout);
    std::fwrite("fwrite\n", 1, 7, stdout);
    std::fprintf(stderr, "%sfprintf stderr\n", who);
}

std::atomic<bool> late_output_wanted{false};
std::atomic<bool> late_output_written{false};

#if !defined(_WIN32)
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

TEST_RUNNER_TEST(every_stream) {
    print_everywhere("test: ");
    std::thread child([] { print_everywhere("child: "); });
    child.join();
    std::thread outer([] {
        std::thread inner([] { std::cout << "grandchild: cout\n"; });
        inner.join();
    });
    outer.join();
}

#if !defined(_WIN32)
TEST_RUNNER_TEST(raw_fd_write) {
    std::cout << "raw_fd_write's own line\n";
    constexpr char raw[] = "raw bytes on descriptor 1\n";
    test_runner::assert_eq(::write(STDOUT_FILENO, raw, sizeof raw - 1),
                           static_cast<ssize_t>(sizeof raw - 1));
}

#endif

TEST_RUNNER_TEST(detached_thread_outlives_its_test) {
    std::cout << "before the detached thread\n";
    std::thread([] {
        // Written once the last test asks for it: after every other test's
        // output, however slowly they run.
        for (int i = 0; i < 1000 && !late_output_wanted; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::cout << "late line from a detached thread\n";
        std::printf("late printf from a detached thread\n");
        late_output_written = true;
    }).detach();
}

// Runs after the detached thread's test (names run in order with one
// thread), so that its late lines are written while the run goes on.
TEST_RUNNER_TEST(waits_for_the_late_output) {
    late_output_wanted = true;
    for (int i = 0; i < 1000 && !late_output_written; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    test_runner::assert_true(late_output_written.load(), "the detached thread never wrote");
}

#if !defined(_WIN32)
TEST_RUNNER_TEST(fork_child_aborts) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::abort();
    }
    int status = 0;
    test_runner::assert_eq(::waitpid(pid, &status, 0), pid);
    test_runner::assert_true(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT,
                             "the child did not end by SIGABRT: status " + std::to_string(status));
}

TEST_RUNNER_TEST(fork_child_exits_3) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::printf("the forked child's own output\n");
        std::exit(3);
    }
    int status = 0;
    test_runner::assert_eq(::waitpid(pid, &status, 0), pid);
    test_runner::assert_true(WIFEXITED(status) && WEXITSTATUS(status) == 3,
                             "the child did not exit with 3: status " + std::to_string(status));
}

// A process a test starts gets SIGPIPE at its default action: a shell
// that sends itself one dies of it, and a pipeline ends.
TEST_RUNNER_TEST(subprocess_has_default_sigpipe) {
    const int status = std::system("kill -PIPE $$; exit 7");
    test_runner::assert_true(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE,
                             "the shell survived its SIGPIPE: status " + std::to_string(status));
    test_runner::assert_eq(std::system("yes | head -n1 >/dev/null"), 0);
}

// The executable started again from a test, isolated, runs a run of its
// own: nothing of the runner's private state leaks into it.
TEST_RUNNER_TEST(runs_itself_isolated) {
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    test_runner::assert_true(length > 0, "cannot find this executable");
    const std::string command = "TEST_ISOLATE=1 '" +
                                std::string(self, static_cast<std::size_t>(length)) +
                                "' --exact every_stream >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    test_runner::assert_true(
        WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the run started from a test failed: status " + std::to_string(status));
}

#endif

// Crashes inside printf, holding the stdio lock of the stream it writes to:
// the reports must still close, and at once.
TEST_RUNNER_TEST(crashes_inside_printf) {
    const char* volatile bad = reinterpret_cast<const char*>(16);
    std::printf("about to crash: %s\n", bad);
}
