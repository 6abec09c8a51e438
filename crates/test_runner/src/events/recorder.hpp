#pragma once

// Keeps the run state and turns what execution reports into reporter events.
// Execution drives a recorder; reporters see only the events it fires.

#include <chrono>

#include "test_runner/reporter.hpp"

namespace test_runner {

class RunRecorder {
  public:
    explicit RunRecorder(Reporter& reporter) : reporter_(reporter) {}

    void run_started(const RunStart& start);
    void test_started(const TestDescriptor& test);
    void timed_out(const TestDescriptor& test);
    void test_finished(const CompletedTest& test);
    void run_finished(std::chrono::nanoseconds exec_time);

    [[nodiscard]] const RunState& state() const { return state_; }

  private:
    Reporter& reporter_;
    RunState state_;
};

// 0 when the run succeeded, else 101: the one place a run's status is settled.
[[nodiscard]] int exit_status(const RunState& state);

// Whether a result counts as a failure (stops a fail-fast run).
[[nodiscard]] bool is_failure(ResultKind kind);

}  // namespace test_runner
