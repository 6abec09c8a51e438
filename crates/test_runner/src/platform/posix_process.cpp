// POSIX implementation of the process-level seam: ending handlers and child
// processes.
//
// How a crash is handled, and why so:
//
// A signal handler may call only async-signal-safe functions, and the work
// of closing the reports (formatting, allocating, writing files) is none of
// that. So the handler does almost nothing: it claims the ending (only the
// first ending thread proceeds; any later one waits for the process to die),
// writes a small fixed-size record (what happened, on which thread) into a
// pipe, rings the wake word the run's main thread sleeps on, and waits on a
// second pipe, for at most `ending_wait`. The main thread, which waits for
// results anyway, finds the record when it wakes (serve_process_end), runs
// the run's closing work (ordinary code, on an ordinary thread, while the
// crashed thread stays parked inside its handler so its test's state is
// still there to report), and answers on the second pipe. The handler then
// restores the default action and raises the signal again: it is delivered
// when the handler returns, so the process ends with the system's own status
// and core dump for the original fault. No thread is started for any of
// this: a run of N tests starts N threads. The pipes and the handlers are
// set up before the run; the handler allocates nothing and takes no lock.
//
// What cannot be handed over is left alone: a fault (or an abort) on the
// thread that runs the run (its state would be inconsistent, and it is the
// one the closing work needs) is re-raised at once. If the closing work
// cannot finish (the crash left a lock held that it needs, or the main
// thread is stuck writing to a console nobody reads), the wait ends after
// `ending_wait` and the signal is re-raised anyway.
//
// Every signal whose default action ends the process is handled so. One
// that is not the receiving thread's own doing (an interruption, a signal
// another process sends, one sent to the whole process from inside it,
// which the kernel mostly delivers to the main thread) takes the same path,
// but the handler only posts the record and returns, on whichever thread it
// landed, the runner thread included; the runner thread raises the signal
// again once the reports are closed. exit and quick_exit run ordinary handlers (registered with the
// C library) in which the same hand-over happens (or, on the main thread
// itself, the closing work runs in place); the process then ends with the
// run's failure status instead of the test's own.
//
// Fatal signals get an alternate stack on every test thread (see
// start_detached_thread) and on every thread a test starts (SignalStack), so
// a stack overflow still reaches the handler.

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.hpp"

extern "C" char** environ;

#if defined(__GLIBC__)
// The C++ runtime's registration behind at_quick_exit. The C library calls
// what it registers with the exit status as second argument, the only way
// to learn the status quick_exit was given.
extern "C" int __cxa_at_quick_exit(void (*func)(void*), void* dso);
#endif

namespace test_runner::platform {

namespace {

// Every signal whose default action ends the process, and how the runner
// reads one. A fault (or abort) ends the process where it happens: the
// thread it happens on is the one to blame. A request is something sent:
// from outside the process it interrupts the run, from inside (a test
// raising it) it fails the test as a crash would. A terminal's (SIGHUP,
// SIGQUIT, which its driver sends as the kernel) interrupts the run unless
// raised on a test's thread. SIGINT and SIGTERM are always interruptions. SIGPIPE is left out: the
// runner ignores it. The real-time signals are left out too: libraries look for one no handler uses
// to take for their own.
enum class Source : std::uint8_t { fault, request, terminal, interruption };
struct Handled {
    int signal;
    Source source;
};
constexpr Handled handled_signals[] = {
    {SIGSEGV, Source::fault},       {SIGBUS, Source::fault},         {SIGFPE, Source::fault},
    {SIGILL, Source::fault},        {SIGABRT, Source::fault},        {SIGTRAP, Source::fault},
    {SIGSYS, Source::fault},        {SIGXCPU, Source::fault},        {SIGXFSZ, Source::fault},
    {SIGINT, Source::interruption}, {SIGTERM, Source::interruption}, {SIGHUP, Source::terminal},
    {SIGQUIT, Source::terminal},    {SIGALRM, Source::request},      {SIGUSR1, Source::request},
    {SIGUSR2, Source::request},     {SIGVTALRM, Source::request},    {SIGPROF, Source::request},
    {SIGIO, Source::request},
#if defined(SIGPWR)
    {SIGPWR, Source::request},
#endif
#if defined(SIGSTKFLT)
    {SIGSTKFLT, Source::request},
#endif
};
constexpr int ending_wait_ms = 60'000;

// What a handler posts to the main thread: fixed size, well under PIPE_BUF,
// so one write delivers it whole.
struct Record {
    int kind = 0;
    int code = 0;
    std::uint64_t thread = 0;
    int has_thread = 0;
    // The signal is raised again by the runner thread once the reports are
    // closed: no thread waits in a handler to end the process.
    int raise_after = 0;
};

// Set up once by the first arm, before any handler can run, then read by
// handlers: plain values and atomics only.
int wake_read = -1;
int wake_write = -1;
int done_read = -1;
int done_write = -1;
std::atomic<bool> armed{false};
std::atomic<bool> claimed{false};
// A record is in the pipe, waiting for the runner thread.
std::atomic<bool> pending{false};
std::atomic<std::uint64_t> runner_thread{0};
std::atomic<WakeWord*> runner_wake{nullptr};
std::atomic<int> failure_status{101};
// The process that armed: in the child of a fork made during a test the
// handlers and hooks are inert, and the child ends as a plain process would.
std::atomic<pid_t> armed_pid{0};

bool armed_here() {
    return armed.load() && ::getpid() == armed_pid.load();
}

// From the disarm of the process's own run until its reports are closed
// (release_process_end): an ending then waits for them, and the process
// ends with the failure status (or the signal's).
std::atomic<bool> holding{false};
// A signal whose handler returned while held, raised by the release.
std::atomic<int> deferred_signal{0};

bool held_here() {
    return holding.load() && ::getpid() == armed_pid.load();
}

// Swapped by arm, called by the runner thread, under the mutex.
std::mutex callback_mutex;
std::function<void(const ProcessEnd&)> callback;

// The calling thread's handle: unique among the threads alive, read from the
// thread pointer with no system call (a test thread pays nothing for it), and
// what the C library returns here is a plain load, safe in a handler too.
std::uint64_t thread_id_now() {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(::pthread_self()));
}

void restore_default(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Claims the ending for the calling thread: `taken` when another thread
// has it, `disarmed` when the run was disarmed meanwhile (the ending is then
// the system's). The claim comes before the second look at `armed`, and
// disarming clears `armed` before it looks at `claimed`: either the handler
// sees the run gone, or the disarming thread sees the claim and serves it,
// so the wake word is never rung after its run let go of it. `held` when
// the run's reports are being closed (the hold is set before `armed` is
// cleared, and cleared before the release looks at `claimed`).
enum class Claim : std::uint8_t { ours, taken, held, disarmed };
Claim claim_ending() {
    if (claimed.exchange(true)) {
        return Claim::taken;
    }
    if (armed_here()) {
        return Claim::ours;
    }
    return held_here() ? Claim::held : Claim::disarmed;
}

// Waits until the reports are closed (the release answers), for at most
// `ending_wait` (async-signal-safe).
void wait_for_release() {
    pollfd done{done_read, POLLIN, 0};
    while (::poll(&done, 1, ending_wait_ms) < 0 && errno == EINTR) {
    }
}

// Posts the record, wakes the runner thread and, with `wait`, waits for its
// answer (async-signal-safe).
void hand_over(const Record& record, bool wait) {
    const char* bytes = reinterpret_cast<const char*>(&record);
    if (::write(wake_write, bytes, sizeof record) != static_cast<ssize_t>(sizeof record)) {
        return;
    }
    pending.store(true);
    if (WakeWord* const wake = runner_wake.load(); wake != nullptr) {
        wake->ring();
    }
    if (!wait) {
        return;
    }
    pollfd done{done_read, POLLIN, 0};
    while (::poll(&done, 1, ending_wait_ms) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void park_forever() {
    for (;;) {
        ::pause();
    }
}

Source source_of(int signal) {
    for (const Handled& handled : handled_signals) {
        if (handled.signal == signal) {
            return handled.source;
        }
    }
    return Source::request;
}

// Who raised a signal, as far as its information tells.
enum class Origin : std::uint8_t {
    this_thread,  // a fault here, or raised for this thread by this process
    process,      // sent to the whole process from inside it, or by the kernel
    outside,      // sent by another process
};
Origin origin_of(Source source, const siginfo_t* info) {
    if (info == nullptr) {
        return Origin::process;
    }
    const bool sent =
        info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL;
    if (sent && info->si_pid != ::getpid()) {
        return Origin::outside;
    }
    if (info->si_code == SI_TKILL) {
        return Origin::this_thread;  // raise, abort, pthread_kill
    }
    // What the kernel raises for a fault is the faulting thread's (a general
    // protection fault and a breakpoint come as SI_KERNEL).
    return source == Source::fault && info->si_code > 0 ? Origin::this_thread : Origin::process;
}

void raise_default(int signal) {
    restore_default(signal);
    ::raise(signal);
}

void on_ending_signal(int signal, siginfo_t* info, void* /*context*/) {
    const int saved_errno = errno;
    if (!armed_here() && !held_here()) {
        // As if no handler were installed: a fault is delivered again at the
        // handler's return, with the default action.
        raise_default(signal);
        errno = saved_errno;
        return;
    }
    const Source source = source_of(signal);
    const Origin origin = origin_of(source, info);
    const std::uint64_t self = thread_id_now();
    if (source != Source::interruption && origin == Origin::this_thread) {
        // The thread's own ending: it waits here, its test's state intact,
        // while the runner thread closes the reports. On the runner thread
        // itself it cannot be handed over.
        if (self != runner_thread.load()) {
            switch (claim_ending()) {
                case Claim::taken:
                    park_forever();  // another thread is ending the process already
                case Claim::ours:
                    hand_over(Record{static_cast<int>(ProcessEnd::Kind::crash), signal, self, 1, 0},
                              true);
                    break;
                case Claim::held:
                    wait_for_release();
                    break;
                case Claim::disarmed:
                    break;
            }
        }
        // Delivered at the handler's return, with the default action: for a
        // fault the instruction never runs again.
        raise_default(signal);
        errno = saved_errno;
        return;
    }
    // Not this thread's doing (it may be the runner thread, where the kernel
    // puts most signals sent to the process): the record is posted and the
    // handler returns; the runner thread closes the reports and raises the
    // signal again.
    const bool interrupt = source == Source::interruption || source == Source::terminal ||
                           (source == Source::request && origin == Origin::outside);
    const ProcessEnd::Kind kind = interrupt ? ProcessEnd::Kind::interrupt : ProcessEnd::Kind::crash;
    switch (claim_ending()) {
        case Claim::taken:
            break;
        case Claim::ours:
            hand_over(Record{static_cast<int>(kind), signal, 0, 0, 1}, false);
            break;
        case Claim::held:
            // Raised once the reports are closed; here should the release
            // have come meanwhile, before it could see this.
            deferred_signal.store(signal);
            if (!holding.load()) {
                raise_default(signal);
            }
            break;
        case Claim::disarmed:
            raise_default(signal);
            break;
    }
    errno = saved_errno;
}

// Runs the closing work for `record` on the runner thread. An interruption
// is then raised again here; for a crash or an exit the thread that handed
// it over is answered, and ends the process.
void close_for(const Record& record) {
    ProcessEnd end;
    end.kind = static_cast<ProcessEnd::Kind>(record.kind);
    end.code = record.code;
    if (record.has_thread != 0) {
        end.thread = record.thread;
    }
    {
        const std::lock_guard lock(callback_mutex);
        if (callback) {
            try {
                callback(end);
            } catch (...) {
                // The process ends either way; the status still tells.
            }
        }
    }
    if (record.raise_after != 0) {
        restore_default(end.code);
        // This thread may have the signal blocked (a mask inherited from
        // whoever started the process) while the thread that received it
        // did not: raised blocked, it would wait here for ever.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, end.code);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(end.code);
        ::_exit(128 + end.code);  // ignored by whoever set it so: end anyway
    }
}

// Reads the record a handler posted and closes for it; does not return.
[[noreturn]] void serve_posted() {
    Record record;
    if (read_exact(wake_read, &record, sizeof record)) {
        close_for(record);
    }
    (void)!::write(done_write, "x", 1);
    park_forever();  // the thread that handed the ending over ends the process
}

void register_exit_hook(bool quick);

// Runs inside exit or quick_exit (`quick`), on the thread that called it.
void on_exit_call(int status, bool quick) {
    if (!armed_here()) {
        // The runner thread's own exit, with the run's status, once its
        // reports are closed; another thread's waits for them.
        if (!held_here() || thread_id_now() == runner_thread.load()) {
            return;
        }
    }
    // The C library runs each registration once, on the thread that comes
    // to it first: another thread calling exit meanwhile would run the
    // handlers left and end the process with its own status. Registered
    // again before this thread waits, the hook is the next it meets.
    const Claim claim = claim_ending();
    if (claim != Claim::disarmed) {
        register_exit_hook(quick);
    }
    switch (claim) {
        case Claim::taken:
            park_forever();
        case Claim::disarmed:
            return;
        case Claim::held:
            wait_for_release();
            ::_exit(failure_status.load());
        case Claim::ours:
            break;
    }
    const Record record{static_cast<int>(ProcessEnd::Kind::exit), status, thread_id_now(), 1, 0};
    if (record.thread == runner_thread.load()) {
        close_for(record);  // ordinary code on the runner thread itself
    } else {
        hand_over(record, true);
    }
    ::_exit(failure_status.load());
}

// On the runner thread, after `armed` was cleared or before it is armed for
// another run: an ending claimed meanwhile is served, as its handler may
// still ring the wake word of the run letting go. The record follows the
// claim at once, unless the handler found the run disarmed and left the
// ending to the system, which ends the process anyway.
void serve_claimed() {
    if (!claimed.load() || thread_id_now() != runner_thread.load() || wake_read < 0) {
        return;
    }
    pollfd posted{wake_read, POLLIN, 0};
    while (::poll(&posted, 1, ending_wait_ms) < 0 && errno == EINTR) {
    }
    if (pending.load()) {
        serve_posted();
    }
}

bool make_pipe(int& read_end, int& write_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    read_end = fds[0];
    write_end = fds[1];
    return true;
}

void register_exit_hook(bool quick) {
#if defined(__GLIBC__)
    if (!quick) {
        ::on_exit([](int status, void*) { on_exit_call(status, false); }, nullptr);
        return;
    }
    // Through void(*)(): the C library calls it with the status as a
    // second argument, which the declared type does not show.
    void (*const with_status)(void*, int) = [](void*, int status) { on_exit_call(status, true); };
    __cxa_at_quick_exit(
        reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(with_status)), nullptr);
#else
    if (quick) {
        std::at_quick_exit([] { on_exit_call(-1, true); });
    } else {
        std::atexit([] { on_exit_call(-1, false); });
    }
#endif
}

void install(int signal) {
    struct sigaction action {};
    action.sa_sigaction = &on_ending_signal;
    sigemptyset(&action.sa_mask);
    // On the alternate stack, so a stack overflow is still handled; and
    // restarting what the signal interrupted, so a handler that returns
    // (an interruption) does not fail the write to a full console pipe.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void install_once() {
    static const bool installed = [] {
        if (!make_pipe(wake_read, wake_write) || !make_pipe(done_read, done_write)) {
            return false;
        }
        // A signal someone else already handles (or ignores) is left to
        // them: a sanitizer's report, or the executable's own handler, says
        // more than ours would. SIGINT and SIGTERM are the run's to report.
        for (const Handled& handled : handled_signals) {
            struct sigaction current {};
            if (handled.source == Source::interruption ||
                (::sigaction(handled.signal, nullptr, &current) == 0 &&
                 current.sa_handler == SIG_DFL && (current.sa_flags & SA_SIGINFO) == 0)) {
                install(handled.signal);
            }
        }
        register_exit_hook(false);
        register_exit_hook(true);
        return true;
    }();
    (void)installed;
}

}  // namespace

std::string signal_description(int signal) {
    struct Named {
        int signal;
        const char* name;
        const char* meaning;
    };
    static constexpr Named names[] = {
        {SIGSEGV, "SIGSEGV", "segmentation fault"},
        {SIGBUS, "SIGBUS", "bus error"},
        {SIGFPE, "SIGFPE", "arithmetic error"},
        {SIGILL, "SIGILL", "illegal instruction"},
        {SIGABRT, "SIGABRT", "abort"},
        {SIGINT, "SIGINT", "interrupt"},
        {SIGTERM, "SIGTERM", "terminated"},
        {SIGKILL, "SIGKILL", "killed"},
        {SIGHUP, "SIGHUP", "hangup"},
        {SIGQUIT, "SIGQUIT", "quit"},
        {SIGTRAP, "SIGTRAP", "trace trap"},
        {SIGPIPE, "SIGPIPE", "broken pipe"},
        {SIGSYS, "SIGSYS", "bad system call"},
        {SIGXCPU, "SIGXCPU", "CPU time limit exceeded"},
        {SIGXFSZ, "SIGXFSZ", "file size limit exceeded"},
        {SIGALRM, "SIGALRM", "alarm clock"},
        {SIGUSR1, "SIGUSR1", "user-defined signal 1"},
        {SIGUSR2, "SIGUSR2", "user-defined signal 2"},
        {SIGVTALRM, "SIGVTALRM", "virtual timer expired"},
        {SIGPROF, "SIGPROF", "profiling timer expired"},
        {SIGIO, "SIGIO", "I/O possible"},
#if defined(SIGPWR)
        {SIGPWR, "SIGPWR", "power failure"},
#endif
#if defined(SIGSTKFLT)
        {SIGSTKFLT, "SIGSTKFLT", "stack fault"},
#endif
    };
    for (const Named& named : names) {
        if (named.signal == signal) {
            return std::string(named.name) + " (" + named.meaning + ")";
        }
    }
    return "signal " + std::to_string(signal);
}

std::string ending_description(int code) {
    return "signal " + signal_description(code);
}

std::uint64_t current_thread_id() {
    return thread_id_now();
}

void arm_process_end(std::function<void(const ProcessEnd&)> on_end, int exit_status,
                     std::uint64_t runner, WakeWord* runner_wake_word) {
    install_once();
    release_process_end();
    serve_claimed();
    {
        const std::lock_guard lock(callback_mutex);
        callback = std::move(on_end);
    }
    failure_status.store(exit_status);
    runner_thread.store(runner);
    runner_wake.store(runner_wake_word);
    armed_pid.store(::getpid());
    armed.store(true);
}

void disarm_process_end() {
    armed.store(false);
    serve_claimed();
    runner_wake.store(nullptr);
}

void hold_process_end() {
    holding.store(true);
    disarm_process_end();
}

void release_process_end() {
    if (!holding.exchange(false) || thread_id_now() != runner_thread.load()) {
        return;
    }
    if (!claimed.load()) {
        return;
    }
    // An ending came while the reports were closed: it ends the process
    // now. A thread waiting for this ends it itself (a signal left
    // deferred by a handler that returned is raised here).
    (void)!::write(done_write, "x", 1);
    if (const int signal = deferred_signal.load(); signal != 0) {
        restore_default(signal);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
    }
    park_forever();
}

void serve_process_end() {
    if (pending.load(std::memory_order_acquire) && thread_id_now() == runner_thread.load() &&
        armed_here()) {
        serve_posted();
    }
}

void WakeWord::wait(std::uint32_t seen,
                    std::optional<std::chrono::steady_clock::time_point> deadline) noexcept {
    // The steady clock is CLOCK_MONOTONIC, the clock of an absolute futex
    // wait with a bit set.
    timespec at{};
    timespec* until = nullptr;
    if (deadline) {
        const auto since = deadline->time_since_epoch();
        if (since.count() <= 0) {
            return;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        at.tv_sec = static_cast<time_t>(seconds.count());
        at.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        until = &at;
    }
    ::syscall(SYS_futex, &word_, FUTEX_WAIT_BITSET_PRIVATE, seen, until, nullptr,
              FUTEX_BITSET_MATCH_ANY);
}

void WakeWord::ring() noexcept {
    word_.fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool use_signal_stack(void* memory, std::size_t size) {
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    return ::sigaltstack(&stack, nullptr) == 0;
}

SignalStack::SignalStack() {
    memory_ = std::malloc(signal_stack_size);
    if (memory_ != nullptr && !use_signal_stack(memory_, signal_stack_size)) {
        std::free(memory_);
        memory_ = nullptr;
    }
}

SignalStack::~SignalStack() {
    if (memory_ == nullptr) {
        return;
    }
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    ::sigaltstack(&stack, nullptr);
    std::free(memory_);
}

std::optional<Child> start_child(std::span<const std::string> args,
                                 std::string_view channel_variable, std::string_view extra_value) {
    // The child's ends are opened without close-on-exec, ours with it, so the
    // child inherits exactly its two.
    int events[2];
    int replies[2];
    if (::pipe(events) != 0) {
        return std::nullopt;
    }
    if (::pipe(replies) != 0) {
        ::close(events[0]);
        ::close(events[1]);
        return std::nullopt;
    }
    ::fcntl(events[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(replies[1], F_SETFD, FD_CLOEXEC);

    std::string variable(channel_variable);
    variable += '=' + std::to_string(events[1]) + ',' + std::to_string(replies[0]) + ';';
    variable += extra_value;
    std::vector<std::string> environment{variable};
    const std::string prefix = std::string(channel_variable) + '=';
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).substr(0, prefix.size()) != prefix) {
            environment.emplace_back(*entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments(args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // A group of its own, so that stopping it stops what its tests started.
    posix_spawnattr_t attributes;
    const bool grouped = ::posix_spawnattr_init(&attributes) == 0;
    if (grouped) {
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, "/proc/self/exe", nullptr, grouped ? &attributes : nullptr,
                                 argv.data(), envp.data());
    if (grouped) {
        ::posix_spawnattr_destroy(&attributes);
    }
    ::close(events[1]);
    ::close(replies[0]);
    if (rc != 0) {
        ::close(events[0]);
        ::close(replies[1]);
        return std::nullopt;
    }
    return Child{pid, events[0], replies[1]};
}

namespace {

// Every process below `root` in the process tree, as /proc tells it, each
// stopped as it is found: a stopped process forks no more, and none is
// reparented away before all of them are known.
std::vector<pid_t> stop_descendants(pid_t root) {
    std::vector<pid_t> found;
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<std::pair<pid_t, pid_t>> parents;  // (process, its parent)
        if (DIR* const proc = ::opendir("/proc")) {
            while (const dirent* const entry = ::readdir(proc)) {
                pid_t process = 0;
                const std::string_view name = entry->d_name;
                const auto [end, error] =
                    std::from_chars(name.data(), name.data() + name.size(), process);
                if (error != std::errc{} || end != name.data() + name.size()) {
                    continue;
                }
                const std::string stat_path = "/proc/" + std::string(name) + "/stat";
                char text[512] = {};
                const int fd = ::open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    continue;
                }
                const ssize_t length = ::read(fd, text, sizeof text - 1);
                ::close(fd);
                // "pid (name) state ppid ...": the name may hold anything.
                const std::string_view line(text,
                                            length > 0 ? static_cast<std::size_t>(length) : 0);
                const std::size_t close = line.rfind(')');
                if (close == std::string_view::npos || close + 4 >= line.size()) {
                    continue;
                }
                const std::string_view rest = line.substr(close + 4);
                pid_t parent = 0;
                std::from_chars(rest.data(), rest.data() + rest.size(), parent);
                parents.emplace_back(process, parent);
            }
            ::closedir(proc);
        }
        bool more = false;
        std::vector<pid_t> below{root};
        for (std::size_t i = 0; i < below.size(); ++i) {
            for (const auto& [process, parent] : parents) {
                if (parent == below[i] && process != root) {
                    below.push_back(process);
                    if (std::find(found.begin(), found.end(), process) == found.end()) {
                        ::kill(process, SIGSTOP);
                        found.push_back(process);
                        more = true;
                    }
                }
            }
        }
        if (!more) {
            break;
        }
    }
    return found;
}

}  // namespace

void kill_child(const Child& child) {
    const auto pid = static_cast<pid_t>(child.id);
    // Found before the child dies, as its own children are reparented then.
    const std::vector<pid_t> below = stop_descendants(pid);
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    for (const pid_t process : below) {
        ::kill(process, SIGKILL);
    }
}

void end_descendant_processes() {
    for (const pid_t process : stop_descendants(::getpid())) {
        ::kill(process, SIGKILL);
    }
}

bool wait_readable(int fd, std::optional<std::chrono::milliseconds> timeout) {
    const auto until =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    // The runner thread also watches for an ending handed to it: a handler
    // that ran just before the poll has left its record in the pipe.
    const bool serving = wake_read >= 0 && armed_here() && thread_id_now() == runner_thread.load();
    for (;;) {
        if (serving) {
            serve_process_end();
        }
        int wait_ms = -1;
        if (timeout) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            wait_ms = left.count() < 0
                          ? 0
                          : static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60'000));
        }
        std::array<pollfd, 2> watched{{{fd, POLLIN, 0}, {wake_read, POLLIN, 0}}};
        const int rc = ::poll(watched.data(), serving ? 2 : 1, wait_ms);
        if (rc > 0 && watched[0].revents != 0) {
            return true;
        }
        if (rc < 0 && errno != EINTR) {
            return true;  // let the read find out what is wrong
        }
        if (rc == 0 && timeout && std::chrono::steady_clock::now() >= until) {
            return false;
        }
    }
}

ChildEnd wait_child(Child& child) {
    if (child.events >= 0) {
        ::close(child.events);
        child.events = -1;
    }
    if (child.replies >= 0) {
        ::close(child.replies);
        child.replies = -1;
    }
    int status = 0;
    while (::waitpid(static_cast<pid_t>(child.id), &status, 0) < 0) {
        if (errno != EINTR) {
            return ChildEnd{false, -1};
        }
    }
    if (WIFSIGNALED(status)) {
        return ChildEnd{true, WTERMSIG(status)};
    }
    return ChildEnd{false, WEXITSTATUS(status)};
}

std::optional<ChildChannel> adopt_child_channel(std::string_view value) {
    ChildChannel channel;
    const std::size_t comma = value.find(',');
    const std::size_t end = value.find(';');
    if (comma == std::string_view::npos || end == std::string_view::npos || end < comma) {
        return std::nullopt;
    }
    const auto number = [](std::string_view text, int& out) {
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc{} && ptr == text.data() + text.size() && out >= 0;
    };
    if (!number(value.substr(0, comma), channel.events) ||
        !number(value.substr(comma + 1, end - comma - 1), channel.replies)) {
        return std::nullopt;
    }
    channel.rest = std::string(value.substr(end + 1));
    // Our events are read by the parent; dying with it keeps an interrupted
    // isolated run from leaving its child behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::fcntl(channel.events, F_SETFD, FD_CLOEXEC);
    ::fcntl(channel.replies, F_SETFD, FD_CLOEXEC);
    return channel;
}

bool read_exact(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace test_runner::platform
