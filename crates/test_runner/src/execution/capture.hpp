#pragma once

// Per-test capture of what a test writes to std::cout, std::cerr and
// std::clog.
//
// One dispatching stream buffer per standard stream is installed once, on
// the first run that captures, and never removed. It sends output to the
// capture buffer of the test running on the writing thread (a thread_local
// pointer, set by the worker for the duration of its test) and to the
// original stream otherwise. This is the runner's only global mutable state:
// swapping the global stream buffers per test cannot work with tests running
// on several threads at once.

#include <string>
#include <string_view>

namespace test_runner {

// Installs the dispatching buffers (idempotent).
void install_capture();

// While alive, output of the current thread to the standard streams is
// appended to `buffer`. Only the current thread writes to `buffer` while the
// scope lives; whoever reads it afterwards must be ordered after the scope's
// end (the executor hands the buffer over through its completion queue).
class CaptureScope {
  public:
    explicit CaptureScope(std::string* buffer);
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;
    ~CaptureScope();

  private:
    std::string* previous_;
};

// Writes `bytes` where the current thread's standard error goes: its test's
// capture buffer, or the real standard error.
void write_to_current_stderr(std::string_view bytes);

}  // namespace test_runner
