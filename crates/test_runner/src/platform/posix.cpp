// POSIX implementation of the platform seam.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/console.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace test_runner::platform {

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

char path_list_separator() {
    return ':';
}

std::unique_ptr<ConsoleAttributes> standard_output_console() {
    // Terminals here take colour as escape sequences, described by terminfo.
    return nullptr;
}

std::optional<std::string> read_file(const std::string& path) {
    // Only regular files of a sane size: a FIFO or device named by the
    // environment must not block or exhaust the runner.
    constexpr std::size_t max_size = 1 << 20;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= max_size) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        content.resize(done);
        bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

void unset_environment_variable(std::string_view name) {
    ::unsetenv(std::string(name).c_str());
}

namespace {
void on_broken_pipe(int /*signal*/) {}
}  // namespace

void ignore_broken_pipe() {
    // A handler that does nothing, not SIG_IGN: an ignored SIGPIPE is
    // inherited across exec, and a pipeline a test starts (`yes | head -n1`)
    // would never end; a handled one is reset to its default there.
    struct sigaction action {};
    action.sa_handler = &on_broken_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

void use_binary_standard_streams() {}

std::FILE* create_new_file(const std::string& path) {
    // "x": fails on any name already there, and follows no link.
    return std::fopen(path.c_str(), "wbx");
}

bool replace_file(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string native_path(std::string_view path) {
    return std::string(path);
}

namespace {
// Whether a sanitizer's runtime is linked in: it removes a thread's
// alternate signal stack itself as the thread ends.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizer_runtime = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitizer_runtime = true;
#else
constexpr bool sanitizer_runtime = false;
#endif
#else
constexpr bool sanitizer_runtime = false;
#endif

void* thread_entry(void* arg) {
    // The alternate stack for fatal signals lives in this outermost frame,
    // inside the thread's own stack: it stays valid for as long as the
    // thread runs its work, and the kernel forgets it with the thread, so it
    // is never removed and nothing is allocated for it. Its pages are
    // touched only if a signal is handled on it. Once this frame returns,
    // the thread's teardown (thread-local destructors) may reuse that
    // memory; a fatal signal there still only ends the process.
    alignas(16) std::byte signal_stack[signal_stack_size];
    (void)use_signal_stack(signal_stack, sizeof signal_stack);
    auto* start = static_cast<ThreadStart*>(arg);
    start->entry(start);
    if constexpr (sanitizer_runtime) {
        // The runtime's removal fails (a failed check, printed after the
        // run's summary) when the stack pointer lies in the stack it
        // removes, as it does once this frame is gone: ours goes first.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        (void)::sigaltstack(&off, nullptr);
    }
    return nullptr;
}
}  // namespace

bool start_detached_thread(std::size_t stack_size, ThreadStart* start) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    // The signal stack comes on top, so the work still has the stack it asked
    // for.
    const auto min_stack = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(
        &attr, (stack_size < min_stack ? min_stack : stack_size) + signal_stack_size);
    // Detached: nobody waits to join it, its result travels back by other
    // means, and its stack goes back to the C library's cache as it ends.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &thread_entry, start);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

// Linux keeps 15 bytes of a thread's name, and a terminating zero.
constexpr std::size_t kept_name_bytes = 15;

void name_this_thread(std::string_view name) {
    // Named by the thread itself: naming another thread goes through a file
    // under /proc, naming oneself is one system call.
    char os_name[kept_name_bytes + 1] = {};
    name.copy(os_name, kept_name_bytes);
    pthread_setname_np(pthread_self(), os_name);
}

std::string_view kept_thread_name(std::string_view name) {
    return name.substr(0, kept_name_bytes);
}

std::int64_t process_id() {
    return static_cast<std::int64_t>(getpid());
}

void exit_now(int status) {
    std::_Exit(status);
}

}  // namespace test_runner::platform
