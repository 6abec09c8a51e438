#pragma once

// Keeps the run state and turns what execution reports into reporter events.
// Execution drives a recorder; reporters see only the events it fires.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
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

    // Makes the run account for every test of `plan` (the run's tests in
    // start order, alive as long as this recorder): when it finishes, or is
    // closed, before each of them has its result, those left are reported
    // as not run. Without it (the child of an isolated run, whose parent
    // runs them again) the run reports only what happened.
    void account_for(const std::vector<const TestDescriptor*>& plan);

    // The reports' output may be held back (see HeldFlushSink): `release`
    // writes what is held. It is called before execution waits (`idle`),
    // and when the run finishes or is closed early, so every line is out
    // before the process sleeps or ends.
    void hold_output(std::function<void()> release) { release_ = std::move(release); }

    void run_started(const RunStart& start);
    // Execution is about to wait for its tests.
    void idle();
    void test_started(const TestDescriptor& test);
    void timed_out(const TestDescriptor& test);
    // `placement`, when given, reaches the reporter just before the result.
    // `position` is the test's place in the plan.
    void test_finished(const CompletedTest& test, std::size_t position,
                       const TestPlacement* placement = nullptr);
    // As above, for a caller that does not know the position (it is looked
    // up by name when the run accounts for its plan).
    void test_finished(const CompletedTest& test, const TestPlacement* placement = nullptr);
    // The run gives up the tests that have no result yet, for `reason`
    // ("the run ended when 'X' failed"): only the first reason given counts.
    // They are reported as not run when the run finishes.
    void give_up(std::string reason);
    // As give_up, for an ending the user asked for (--fail-fast): the tests
    // left are not reported as results but kept in `RunState::stopped`.
    void stop_on_request(std::string reason);
    void run_finished(std::chrono::nanoseconds exec_time);

    // Ends the run from another thread while the process goes down under it:
    // `fail_running` turns the tests still in flight into results, which are
    // reported before the run finish, and gives the reason the other tests
    // are not run. Waits at most `wait` for an event in progress; false when
    // it could not have the reports. Afterwards every other event blocks
    // forever: the process is about to end.
    [[nodiscard]] bool close_early(
        const std::function<std::vector<CompletedTest>(const RunState&, std::string& reason)>&
            fail_running,
        std::chrono::nanoseconds exec_time, std::chrono::milliseconds wait);

    // After a report failed and ended the run (`reason` says how): reports
    // the tests without a result as not run, to the reports still standing.
    // Their failures go unreported: the run has stopped with one already.
    void give_up_after_error(std::string reason) noexcept;

    [[nodiscard]] const RunState& state() const { return state_; }

  private:
    void finish(const CompletedTest& test, std::optional<std::size_t> position);
    // Reports every test of the plan that has no result as not run; past
    // a failing report, when `past_errors`.
    void report_not_run(bool past_errors);
    void finish(const CompletedTest& test);
    // Under the lock.
    void release_output();

    Reporter& reporter_;
    bool keep_successes_;
    RunState state_;
    // The plan accounted for, and which of its tests have their result.
    const std::vector<const TestDescriptor*>* plan_ = nullptr;
    std::vector<bool> reported_;
    // The first ending given was asked for (stop_on_request).
    bool ending_asked_ = false;
    std::function<void()> release_;
    // Held for each event, so a report closed from another thread never
    // interleaves with one in progress.
    std::timed_mutex mutex_;
};

// 0 when the run succeeded, else 101: the one place a run's status is settled.
[[nodiscard]] int exit_status(const RunState& state);

// Whether a result counts as a failure (stops a fail-fast run).
[[nodiscard]] bool is_failure(ResultKind kind);

}  // namespace test_runner
