#pragma once

// Per-test capture of what a test writes to std::cout, std::cerr and
// std::clog.
//
// One dispatching stream buffer per standard stream is installed once, at
// the start of the process, and never removed. It sends output to the
// capture buffer of the test running on the writing thread (a thread_local
// pointer, set by the worker for the duration of its test) and to the
// original stream otherwise. This is the runner's only global mutable state:
// swapping the global stream buffers per test cannot work with tests running
// on several threads at once.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace test_runner {

// The bytes one test wrote. Shared between the test's worker and the main
// thread, and guarded, because a test may go on writing after the runner
// stopped waiting for it.
class CaptureBuffer {
  public:
    void append(std::string_view bytes);
    [[nodiscard]] std::string take();

  private:
    std::mutex mutex_;
    std::string bytes_;
};

// Installs the dispatching buffers (idempotent).
void install_capture();

// While alive, output of the current thread to the standard streams goes to
// `buffer`.
class CaptureScope {
  public:
    explicit CaptureScope(std::shared_ptr<CaptureBuffer> buffer);
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;
    ~CaptureScope();

  private:
    std::shared_ptr<CaptureBuffer> previous_;
};

// Writes `bytes` where the current thread's standard error goes: its test's
// capture buffer, or the real standard error.
void write_to_current_stderr(std::string_view bytes);

}  // namespace test_runner
