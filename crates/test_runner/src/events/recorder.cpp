#include "events/recorder.hpp"

#include <algorithm>

#include "outcome.hpp"

namespace test_runner {

namespace {

// Counts `test` and files its output under the matching list.
void record(RunState& state, const CompletedTest& test, bool keep_successes) {
    switch (test.result.kind) {
        case ResultKind::ok:
            ++state.passed;
            if (keep_successes) {
                state.successes.push_back({test.desc.name, test.captured});
            }
            break;
        case ResultKind::failed:
            ++state.failed;
            state.failures.push_back({test.desc.name, test.captured});
            break;
        case ResultKind::failed_with_message: {
            ++state.failed;
            std::string output = test.captured;
            output += "note: " + test.result.message;
            state.failures.push_back({test.desc.name, std::move(output)});
            break;
        }
        case ResultKind::ignored:
            ++state.ignored;
            state.ignored_names.push_back(test.desc.name);
            break;
        case ResultKind::time_limit_exceeded:
            ++state.failed;
            state.time_failures.push_back({test.desc.name, test.captured});
            break;
        case ResultKind::bench:
            ++state.measured;
            break;
    }
}

}  // namespace

void RunRecorder::run_started(const RunStart& start) {
    const std::lock_guard lock(mutex_);
    state_.total = start.test_count;
    state_.filtered_out = start.filtered_out;
    // Passing tests are the common case: one allocation up front instead of
    // a list regrown, and copied, each time it doubles.
    if (keep_successes_) {
        state_.successes.reserve(start.test_count);
    }
    reporter_.on_run_start(start);
}

void RunRecorder::test_started(const TestDescriptor& test) {
    const std::lock_guard lock(mutex_);
    state_.in_flight.push_back(test);
    reporter_.on_test_start(test);
}

void RunRecorder::timed_out(const TestDescriptor& test) {
    const std::lock_guard lock(mutex_);
    reporter_.on_timeout(test);
}

void RunRecorder::test_finished(const CompletedTest& test, const TestPlacement* placement) {
    const std::lock_guard lock(mutex_);
    if (placement != nullptr) {
        reporter_.on_test_placement(test.desc, *placement);
    }
    finish(test);
}

void RunRecorder::finish(const CompletedTest& test) {
    // Names are unique in a table, so the name finds the entry.
    const auto it = std::find_if(state_.in_flight.begin(), state_.in_flight.end(),
                                 [&](const TestDescriptor& d) { return d.name == test.desc.name; });
    if (it != state_.in_flight.end()) {
        state_.in_flight.erase(it);
    }
    record(state_, test, keep_successes_);
    reporter_.on_result(test, state_);
}

void RunRecorder::run_finished(std::chrono::nanoseconds exec_time) {
    const std::lock_guard lock(mutex_);
    state_.exec_time = exec_time;
    reporter_.on_run_finish(state_);
}

bool RunRecorder::close_early(
    const std::function<std::vector<CompletedTest>(const RunState&)>& fail_running,
    std::chrono::nanoseconds exec_time, std::chrono::milliseconds wait) {
    // Never released: nothing may report after the run finish.
    if (!mutex_.try_lock_for(wait)) {
        return false;
    }
    for (const CompletedTest& test : fail_running(state_)) {
        // A test started by another test's thread may not have been
        // reported as started yet.
        const auto reported = [&](const TestDescriptor& d) { return d.name == test.desc.name; };
        if (std::none_of(state_.in_flight.begin(), state_.in_flight.end(), reported)) {
            state_.in_flight.push_back(test.desc);
            reporter_.on_test_start(test.desc);
        }
        finish(test);
    }
    state_.exec_time = exec_time;
    reporter_.on_run_finish(state_);
    return true;
}

int exit_status(const RunState& state) {
    return state.success() ? exit_success : exit_failure;
}

bool is_failure(ResultKind kind) {
    return kind == ResultKind::failed || kind == ResultKind::failed_with_message ||
           kind == ResultKind::time_limit_exceeded;
}

}  // namespace test_runner
