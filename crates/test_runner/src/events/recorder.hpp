#pragma once

// Keeps the run state and turns what execution reports into reporter events.
// Execution drives a recorder; reporters see only the events it fires.

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "test_runner/reporter.hpp"

namespace test_runner {

class RunRecorder {
  public:
    // `keep_successes` false leaves `RunState::successes` empty: a list of
    // every passing test that no report of the run reads is most of the
    // memory a large run allocates.
    explicit RunRecorder(Reporter& reporter, bool keep_successes = true)
        : reporter_(reporter), keep_successes_(keep_successes) {}

    void run_started(const RunStart& start);
    void test_started(const TestDescriptor& test);
    void timed_out(const TestDescriptor& test);
    // `placement`, when given, reaches the reporter just before the result.
    void test_finished(const CompletedTest& test, const TestPlacement* placement = nullptr);
    void run_finished(std::chrono::nanoseconds exec_time);

    // Ends the run from another thread while the process goes down under it:
    // `fail_running` turns the tests still in flight into results, which are
    // reported before the run finish. Waits at most `wait` for an event in
    // progress; false when it could not have the reports. Afterwards every
    // other event blocks forever: the process is about to end.
    [[nodiscard]] bool close_early(
        const std::function<std::vector<CompletedTest>(const RunState&)>& fail_running,
        std::chrono::nanoseconds exec_time, std::chrono::milliseconds wait);

    [[nodiscard]] const RunState& state() const { return state_; }

  private:
    void finish(const CompletedTest& test);

    Reporter& reporter_;
    bool keep_successes_;
    RunState state_;
    // Held for each event, so a report closed from another thread never
    // interleaves with one in progress.
    std::timed_mutex mutex_;
};

// 0 when the run succeeded, else 101: the one place a run's status is settled.
[[nodiscard]] int exit_status(const RunState& state);

// Whether a result counts as a failure (stops a fail-fast run).
[[nodiscard]] bool is_failure(ResultKind kind);

}  // namespace test_runner
