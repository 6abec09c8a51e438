#pragma once

// The process-level part of the platform seam: how a run learns that the
// process is ending under it (a fatal signal, an interruption, a call to exit
// from a test), and how the isolated mode starts and watches child processes.
// A port implements this file's functions and nothing in the callers changes.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_runner::platform {

// Why the process is ending while a run is armed.
struct ProcessEnd {
    enum class Kind : std::uint8_t {
        crash,      // a fatal signal (segmentation fault, abort, ...)
        interrupt,  // an interruption or termination request
        exit,       // exit or quick_exit called before the run finished
    };
    Kind kind = Kind::crash;
    int code = 0;  // the signal number, or the exit status
    // The OS thread that crashed or called exit; nothing for an
    // interruption or when the platform cannot tell.
    std::optional<std::uint64_t> thread;
};

// "SIGSEGV (segmentation fault)": the signal's name and what it means (on
// Windows an exception's code and what it means).
[[nodiscard]] std::string signal_description(int signal);

// How a process that ended with `code` (ProcessEnd::code of a crash or an
// interruption, ChildEnd::code of a signalled child) ended, as a report
// says it: "signal SIGSEGV (segmentation fault)", "exception 0xC0000005
// (access violation)".
[[nodiscard]] std::string ending_description(int code);

// An id of the calling thread, the one ProcessEnd::thread reports: unique
// among the threads alive, cheap to take (no system call on a test thread).
[[nodiscard]] std::uint64_t current_thread_id();

// What the thread that runs a run sleeps on while its tests run: test
// threads ring it when they hand back a result, and an ending's handler
// rings it, since that thread does the closing work (serve_process_end).
// Ringing takes no lock and allocates nothing, so a signal handler may ring.
class WakeWord {
  public:
    // Read before looking for work: a wait given it returns at once when
    // the word was rung since.
    [[nodiscard]] std::uint32_t seen() const noexcept {
        return word_.load(std::memory_order_acquire);
    }
    // Sleeps until the word is rung after `seen` was read, or `deadline`
    // passes; may also return early, so the caller looks again.
    void wait(std::uint32_t seen,
              std::optional<std::chrono::steady_clock::time_point> deadline) noexcept;
    void ring() noexcept;

  private:
    std::atomic<std::uint32_t> word_{0};
};

// While armed, a fatal signal on a thread other than `runner_thread`, an
// interruption, or exit/quick_exit from any thread is handed to
// `runner_thread`, the thread that reports the run: `runner_wake` is rung,
// and at its next call of serve_process_end (or of wait_readable, or of
// arm_process_end or disarm_process_end) that thread runs `on_end`, once,
// before the process ends: with the fatal or interrupting signal re-raised
// at its default action (so status and core dump are the system's), or
// with status `exit_status` after an exit. No thread is started for it. A
// fatal signal on `runner_thread` cannot be handed over and is re-raised at
// once. Handlers are installed on the first arm and stay; disarmed, they
// behave as if absent. A fatal signal that already has a handler when the
// first run is armed (a sanitizer's, or the executable's own) is left to
// it. `runner_wake` must stay valid until disarmed or armed again.
void arm_process_end(std::function<void(const ProcessEnd&)> on_end, int exit_status,
                     std::uint64_t runner_thread, WakeWord* runner_wake);
void disarm_process_end();

// Disarms, and holds every ending that comes from then on until
// release_process_end, while the run's main thread closes the reports: the
// ending waits for them (a thread that crashed or called exit stays where
// it is; a signal whose handler returns is raised by the release), and then
// ends the process with `exit_status` or its signal, never the status the
// run or the ending would have given. The runner thread's own exit passes.
void hold_process_end();
// On the runner thread, once the reports are closed: an ending held
// meanwhile ends the process now; otherwise the process goes on as
// disarmed. Arming again releases too.
void release_process_end();

// On the runner thread: when an ending has been handed over, runs the
// closing work and does not return (the process ends). Otherwise returns
// at once, at the cost of one atomic load.
void serve_process_end();

// The size of the alternate stack a fatal signal is handled on.
inline constexpr std::size_t signal_stack_size = 64 * 1024;

// Makes `memory` the calling thread's alternate stack for fatal signals, so
// one from a stack overflow can still be handled; false when the system
// refused. The memory must stay valid until the thread ends or another call
// replaces it.
bool use_signal_stack(void* memory, std::size_t size);

// An alternate stack for the calling thread while alive, on the heap, for a
// thread the runner did not start. Does nothing where fatal signals are not
// handled.
class SignalStack {
  public:
    SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;
    ~SignalStack();

  private:
    void* memory_ = nullptr;
};

// A child process started by start_child, with a channel to read its events
// from and one to answer it on.
struct Child {
    std::intptr_t id = 0;
    int events = -1;   // read end: what the child writes
    int replies = -1;  // write end: what the child reads
};

// How a child ended.
struct ChildEnd {
    bool signalled = false;
    int code = 0;  // exit status, or signal number
};

// Starts this executable again with `args` and the current environment plus
// `channel_variable` naming the child's two channel descriptors
// ("EVENTS,REPLIES"), in a process group of its own. The child is killed if
// this process dies first.
[[nodiscard]] std::optional<Child> start_child(std::span<const std::string> args,
                                               std::string_view channel_variable,
                                               std::string_view extra_value);

// Kills the child at once (it cannot catch or ignore it), with every
// process its tests started: the child leads a process group of its own,
// and what is still below it in the process tree goes too, whatever group
// it moved to.
void kill_child(const Child& child);

// Kills at once every process still below this one in the process tree
// (its children, theirs, and so on). For a run that stops at a time limit:
// what its tests started must not outlive it, holding the console's pipe
// open for whoever waits on it.
void end_descendant_processes();

// Waits until `fd` has bytes to read (or its end), for at most `timeout`
// when one is given; false when the time ran out first. On the runner
// thread of an armed run, an ending handed over meanwhile is served.
[[nodiscard]] bool wait_readable(int fd, std::optional<std::chrono::milliseconds> timeout);

// Waits for the child to end and closes its channels.
[[nodiscard]] ChildEnd wait_child(Child& child);

// The child's side of the channel, from the value start_child set:
// "EVENTS,REPLIES;" followed by the caller's extra value.
struct ChildChannel {
    int events = -1;   // write end
    int replies = -1;  // read end
    std::string rest;  // the extra value
};
// Takes up the channel named by `value` (and arranges for this process to
// die with its parent); nothing when the value is malformed.
[[nodiscard]] std::optional<ChildChannel> adopt_child_channel(std::string_view value);

// Reads exactly `size` bytes; false at end of file or on an error.
[[nodiscard]] bool read_exact(int fd, void* data, std::size_t size);
// Writes all of `bytes`; false on an error.
[[nodiscard]] bool write_all(int fd, std::string_view bytes);

}  // namespace test_runner::platform
