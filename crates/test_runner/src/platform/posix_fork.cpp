// POSIX implementation of running a piece of a test in a forked child.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/forked.hpp"
#include "platform/process.hpp"

namespace test_runner::platform {

namespace {

constexpr int child_signals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL,
                                 SIGABRT, SIGINT, SIGTERM, SIGPIPE};

void write_fully(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void be_child(int error_fd, int report_fd, const std::function<std::string()>& body) {
    // A child must not outlive a parent that no longer reads it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t unblock;
    sigemptyset(&unblock);
    for (const int signal : child_signals) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        sigaddset(&unblock, signal);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    // An exit in the child is the child's own end, not the run's.
    disarm_process_end();
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
    }
    ::dup2(error_fd, STDERR_FILENO);
#if defined(__GLIBC__)
    // An exit from the callable ends this copy with exactly its status: the
    // copied process's own exit work (destructors of objects its other
    // threads were using, a leak checker's scan, which finds memory held by
    // threads this copy does not have) must not change it. Registered last,
    // this runs first.
    ::on_exit(
        [](int status, void*) {
            std::fflush(nullptr);
            ::_exit(status);
        },
        nullptr);
#endif
    std::string report = body();
    std::fflush(nullptr);
    write_fully(report_fd, report);
    ::_exit(0);
}

}  // namespace

ForkedEnd run_forked(const std::function<std::string()>& body) {
    ForkedEnd end;
    int error_pipe[2];
    int report_pipe[2];
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
        return end;
    }
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
        ::close(error_pipe[0]);
        ::close(error_pipe[1]);
        return end;
    }
    // What this process buffered must not be written twice, by the child too.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(error_pipe[0]);
        ::close(report_pipe[0]);
        be_child(error_pipe[1], report_pipe[1], body);
    }
    ::close(error_pipe[1]);
    ::close(report_pipe[1]);
    if (pid < 0) {
        ::close(error_pipe[0]);
        ::close(report_pipe[0]);
        return end;
    }
    end.started = true;
    // Both channels are drained together: a child writing much to one while
    // this process waits on the other would block for ever.
    pollfd fds[2] = {{error_pipe[0], POLLIN, 0}, {report_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&end.error, &end.report};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::close(fd.fd);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            end.started = false;
            return end;
        }
    }
    end.signalled = WIFSIGNALED(status);
    end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return end;
}

}  // namespace test_runner::platform
