#pragma once

// Per-test capture of what a test writes through the standard streams:
// std::cout, std::cerr and std::clog, and C stdio's stdout and stderr
// (printf, puts, putchar, fputs, fwrite, ...).
//
// One dispatching sink per standard stream is installed once, on the first
// run that captures, and never removed. A write goes to the capture buffer
// of the test that the writing thread works for, and to the original stream
// otherwise. A thread works for a test while the test's CaptureScope lives
// on it, and so does every thread started from such a thread (and their
// own), until that test ends: a thread a test starts inherits its capture
// the way a child process inherits its parent's descriptors. Writes from
// such a thread after its test ended are not the test's any more and reach
// the original stream. In the child of a fork no thread works for a test.
//
// This is the runner's only global mutable state: swapping the global
// stream buffers per test cannot work with tests running on several threads
// at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace test_runner {

struct CaptureSink;

// Installs the dispatching sinks and the fork hook (idempotent).
void install_capture();

// Installs the hook that makes a thread a test starts work for that test:
// its output is the test's (while capture is installed), and so are its
// failed checks (see checks.hpp) and its ending (see run_guard.hpp).
// Idempotent.
void install_thread_inheritance();

// While alive, output of the current thread, and of the threads it starts,
// to the standard streams is appended to `buffer`. Whoever reads `buffer`
// afterwards must be ordered after the scope's end (the executor hands the
// buffer over through its completion queue); once the scope has ended, no
// other thread writes to it.
class CaptureScope {
  public:
    explicit CaptureScope(std::string* buffer);
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;
    ~CaptureScope();

  private:
    CaptureSink* sink_;
    std::uint64_t generation_;
    CaptureSink* previous_sink_;
    std::uint64_t previous_generation_;
};

// A copy of what the test capturing into `buffer` wrote so far, read from
// another thread while that test may still write (a time limit, a crash);
// nothing when that capture has ended, or its lock stays held (a thread
// stopped in the middle of a write).
[[nodiscard]] std::optional<std::string> captured_so_far(const std::string* buffer);

// Writes `bytes` where the current thread's standard error goes: its test's
// capture buffer, or the real standard error.
void write_to_current_stderr(std::string_view bytes);

}  // namespace test_runner
