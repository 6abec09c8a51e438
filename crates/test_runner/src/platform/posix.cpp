// POSIX implementation of the platform seam.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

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

// ThreadSanitizer reports a thread that ended unjoined when the process
// exits, as a test thread still running at a time limit or after a failure
// that ends the run may: there, test threads are detached and the C library
// keeps their stacks.
#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool thread_sanitizer = true;
#else
constexpr bool thread_sanitizer = false;
#endif
#else
constexpr bool thread_sanitizer = false;
#endif

// A test thread's stack, kept and used again by a later test thread. The C
// library gives back a stack it allocated with `madvise` as its thread ends,
// and the kernel then interrupts every other CPU the process runs on to
// flush its TLB: a system call and an interrupt a test, which in a chain of
// tests (the ending thread has just started the next) costs more than the
// thread's start. A stack the runner allocated is left alone; a thread
// takes it only once the thread that ran on it last has ended and been
// joined, and a new stack is mapped when none has.
struct ThreadStack {
    void* mapping = nullptr;  // a guard page, then the stack
    std::size_t usable = 0;   // above the guard page
    pthread_t last_thread{};
    bool to_join = false;  // `last_thread` ran on it and is not joined yet
    ThreadStart* start = nullptr;
    ThreadStack* next = nullptr;
};

// The stacks no thread runs its work on; never unmapped, as few as the
// threads that ran at once. Guarded by `stacks_mutex`.
pthread_mutex_t stacks_mutex = PTHREAD_MUTEX_INITIALIZER;
ThreadStack* free_stacks = nullptr;

// A child of fork has none of the threads still to be joined: it starts
// with no stacks of its own (the parent's stay mapped, unused).
void forget_stacks_in_child() {
    pthread_mutex_init(&stacks_mutex, nullptr);
    free_stacks = nullptr;
}

ThreadStack* take_stack(std::size_t size) {
    static const bool fork_handled = [] {
        return pthread_atfork([] { pthread_mutex_lock(&stacks_mutex); },
                              [] { pthread_mutex_unlock(&stacks_mutex); },
                              &forget_stacks_in_child) == 0;
    }();
    (void)fork_handled;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t usable = (size + page - 1) / page * page;
    ThreadStack* stack = nullptr;
    pthread_mutex_lock(&stacks_mutex);
    for (ThreadStack** link = &free_stacks; *link != nullptr; link = &(*link)->next) {
        ThreadStack* const candidate = *link;
        // A thread still ending (its thread-local destructors may take a
        // while) keeps its stack for now: it is never waited for.
        if (candidate->usable == usable &&
            (!candidate->to_join || pthread_tryjoin_np(candidate->last_thread, nullptr) == 0)) {
            candidate->to_join = false;
            stack = candidate;
            *link = stack->next;
            break;
        }
    }
    pthread_mutex_unlock(&stacks_mutex);
    if (stack != nullptr) {
        return stack;
    }
    void* const mapping = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    stack = new (std::nothrow) ThreadStack{mapping, usable};
    if (stack == nullptr || mprotect(mapping, page, PROT_NONE) != 0) {
        munmap(mapping, usable + page);
        delete stack;
        return nullptr;
    }
    return stack;
}

// Back to the free stacks; `ran_on` is to be joined by the next taker.
void give_back(ThreadStack* stack, std::optional<pthread_t> ran_on) {
    stack->to_join = ran_on.has_value();
    if (ran_on) {
        stack->last_thread = *ran_on;
    }
    pthread_mutex_lock(&stacks_mutex);
    stack->next = free_stacks;
    free_stacks = stack;
    pthread_mutex_unlock(&stacks_mutex);
}

// `arg` is the thread's ThreadStack, or its ThreadStart alone when the C
// library keeps the stack.
void* thread_entry(void* arg) {
    ThreadStack* const stack = thread_sanitizer ? nullptr : static_cast<ThreadStack*>(arg);
    ThreadStart* const start = stack != nullptr ? stack->start : static_cast<ThreadStart*>(arg);
    // The alternate stack for fatal signals lives in this outermost frame,
    // inside the thread's own stack: it stays valid for as long as the
    // thread runs its work, and the kernel forgets it with the thread, so it
    // is never removed and nothing is allocated for it. Its pages are
    // touched only if a signal is handled on it. Once this frame returns,
    // the thread's teardown (thread-local destructors) may reuse that
    // memory; a fatal signal there still only ends the process.
    alignas(16) std::byte signal_stack[signal_stack_size];
    (void)use_signal_stack(signal_stack, sizeof signal_stack);
    // Also when the work ends the thread (pthread_exit unwinds through here).
    struct Finish {
        ThreadStack* stack;
        explicit Finish(ThreadStack* used) : stack(used) {}
        Finish(const Finish&) = delete;
        Finish& operator=(const Finish&) = delete;
        ~Finish() {
            if constexpr (sanitizer_runtime) {
                // The runtime's removal fails (a failed check, printed after
                // the run's summary) when the stack pointer lies in the stack
                // it removes, as it does once this frame is gone: ours goes
                // first.
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                (void)::sigaltstack(&off, nullptr);
            }
            if (stack != nullptr) {
                // The last use of `stack`: another thread may take it from
                // here on.
                give_back(stack, pthread_self());
            }
        }
    } const finish{stack};
    start->entry(start);
    return nullptr;
}
}  // namespace

// The unwinding is caught by type only: no object stands behind it (a
// reference to it binds to null, which the undefined-behaviour checker
// would report).
__attribute__((no_sanitize("null"))) void rethrow_thread_end() {
    try {
        throw;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

bool start_detached_thread(std::size_t stack_size, ThreadStart* start) {
    // The signal stack comes on top, so the work still has the stack it asked
    // for.
    const auto min_stack = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    const std::size_t size = (stack_size < min_stack ? min_stack : stack_size) + signal_stack_size;
    if constexpr (thread_sanitizer) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) {
            return false;
        }
        pthread_attr_setstacksize(&attr, size);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        const int rc = pthread_create(&thread, &attr, &thread_entry, start);
        pthread_attr_destroy(&attr);
        return rc == 0;
    }
    ThreadStack* const stack = take_stack(size);
    if (stack == nullptr) {
        return false;
    }
    stack->start = start;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        give_back(stack, std::nullopt);
        return false;
    }
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    pthread_attr_setstack(&attr, static_cast<std::byte*>(stack->mapping) + page, stack->usable);
    // Joinable, but joined only by the thread that takes its stack next: its
    // result travels back by other means, and nobody waits for it to end.
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &thread_entry, stack);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        give_back(stack, std::nullopt);
        return false;
    }
    return true;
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
