/*
 * Starts a child with `posix_spawn`, collects its two output streams through pipes and turns its
 * end into a `ProcessResult`. Both `run_process` overloads go through `run_until`, which prepares
 * the descriptors, environment and signals, reads until both pipes close and only then waits for
 * the child. Failing to create the pipes or to start the child throws; a child that fails is an
 * ordinary result.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "test_runner/assert.hpp"

namespace test_support {
namespace {

std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::map<std::string, std::string> vars;
    // TEST_ISOLATE passes through, so the same contracts can be checked once
    // more with every executable run isolated; TSAN_OPTIONS too, so that the
    // tsan preset's suppressions and its short wait at exit hold in every
    // process a test starts (without it, each one ending with threads still
    // running sleeps a second).
    for (const char* keep : {"PATH", "HOME", "TEST_ISOLATE", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) {
            vars[keep] = value;
        }
    }
    // Applied after the inherited variables, so a test's own value wins and an absent one removes
    // even PATH.
    for (const auto& [name, value] : options.env) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : vars) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

void check(int rc, const char* what) {
    if (rc != 0) {
        throw std::runtime_error(std::string("run_process: ") + what + " failed");
    }
}

}  // namespace

namespace {
ProcessResult run_until(const std::string& executable, const std::vector<std::string>& args,
                        const ProcessOptions& options,
                        std::optional<std::chrono::milliseconds> deadline) {
    std::array<int, 2> out_pipe{};
    std::array<int, 2> err_pipe{};
    // Close-on-exec keeps the original pipe ends out of the child; the copies that `dup2` makes on
    // 1 and 2 don't carry the flag and stay open.
    check(pipe2(out_pipe.data(), O_CLOEXEC), "pipe");
    check(pipe2(err_pipe.data(), O_CLOEXEC), "pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With a file as target nothing is written to the output pipe: it reports its end once the
    // parent closes the write end, and `result.out` stays empty.
    if (options.stdout_path) {
        posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // Standard input is at its end from the start, so a child that reads it doesn't wait for a
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.working_directory) {
        // File actions run in the order they were added, so a relative `stdout_path` is opened
        // from the caller's directory, before this change.
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory->c_str());
    }

    std::vector<std::string> argv_storage{executable};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken once `argv_storage` is complete, since growing it could move the
    // strings. It and `env_storage` must outlive the spawn call.
    for (auto& arg : argv_storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_storage = child_environment(options);
    std::vector<char*> envp;
    for (auto& entry : env_storage) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // The child starts as from a clean shell, whatever the calling test
    // thread has: every signal's action the default, and only the signals
    // asked for blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : options.blocked_signals) {
        sigaddset(&blocked, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &blocked);
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&attributes, &every);
    // Without these flags the mask and the default set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the reads below would never see the end of the
    // output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("run_process: cannot start " + executable);
    }

    ProcessResult result;
    // Both pipes are watched together: reading one to its end first could block forever while the
    // child waits for room in the other.
    std::array<pollfd, 2> fds{pollfd{out_pipe[0], POLLIN, 0}, pollfd{err_pipe[0], POLLIN, 0}};
    std::array<std::string*, 2> targets{&result.out, &result.err};
    int open_fds = 2;
    std::array<char, 65536> buffer{};
    const auto started = std::chrono::steady_clock::now();
    while (open_fds > 0) {
        // A timeout of -1 waits without limit: the case with no deadline, and again after the
        // kill.
        int wait_ms = -1;
        if (deadline && !result.deadline_passed) {
            const auto left = *deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - started);
            if (left.count() <= 0) {
                // Its output pipes close when it dies; keep reading to the end.
                kill(pid, SIGKILL);
                result.deadline_passed = true;
            } else {
                // With a deadline of 500 ms and 120 ms gone, poll waits at most 380 ms. When it
                // times out, no descriptor is ready and the next round finds the time used up.
                wait_ms = static_cast<int>(left.count());
            }
        }
        const int ready = poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read
            // then returns 0 and closes the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                targets[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the slot can stay and keep its index in step
                // with `targets`.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child that exits with 3 gives 3; one killed by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace

ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    return run_until(executable, args, options, std::nullopt);
}

ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args,
                          const ProcessOptions& options, std::chrono::milliseconds deadline) {
    return run_until(executable, args, options, deadline);
}

std::string require_tool(std::string_view tool, std::string_view package) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        // Without a colon the count is `npos`, which takes the whole rest as the last directory.
        const std::string_view dir = dirs.substr(0, colon);
        const std::string candidate = std::string(dir) + "/" + std::string(tool);
        // Empty entries, as between the colons of `/usr/bin::/bin`, are skipped; they would
        // otherwise look in the root directory.
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    // No return follows, so this relies on `fail` not coming back.
    test_runner::fail("`" + std::string(tool) +
                      "` is required by this test but was not found on PATH; install the Debian "
                      "package " +
                      std::string(package));
}

}  // namespace test_support
