#include "events/recorder.hpp"

#include <algorithm>

#include "outcome.hpp"

namespace test_runner {

namespace {

constexpr std::string_view not_run_prefix = "not run: ";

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
            if (test.result.not_run) {
                state.not_run.push_back(test.desc.name);
            } else {
                state.ignored_names.push_back(test.desc.name);
            }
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

void RunRecorder::account_for(const std::vector<const TestDescriptor*>& plan) {
    const std::lock_guard lock(mutex_);
    plan_ = &plan;
    reported_.assign(plan.size(), false);
}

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
    // The run's first line goes out at once, and with it any error of the
    // console, before the tests start.
    release_output();
}

void RunRecorder::idle() {
    if (release_) {
        const std::lock_guard lock(mutex_);
        release_output();
    }
}

void RunRecorder::release_output() {
    if (release_) {
        release_();
    }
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

void RunRecorder::test_finished(const CompletedTest& test, std::size_t position,
                                const TestPlacement* placement) {
    const std::lock_guard lock(mutex_);
    if (placement != nullptr) {
        reporter_.on_test_placement(test.desc, *placement);
    }
    finish(test, position);
}

void RunRecorder::test_finished(const CompletedTest& test, const TestPlacement* placement) {
    const std::lock_guard lock(mutex_);
    if (placement != nullptr) {
        reporter_.on_test_placement(test.desc, *placement);
    }
    finish(test, std::nullopt);
}

void RunRecorder::give_up(std::string reason) {
    const std::lock_guard lock(mutex_);
    if (state_.not_run_reason.empty()) {
        state_.not_run_reason = std::move(reason);
    }
}

void RunRecorder::stop_on_request(std::string reason) {
    const std::lock_guard lock(mutex_);
    if (state_.not_run_reason.empty()) {
        state_.not_run_reason = std::move(reason);
        ending_asked_ = true;
    }
}

void RunRecorder::finish(const CompletedTest& test, std::optional<std::size_t> position) {
    // Names are unique in a table, so the name finds the entry.
    const auto it = std::find_if(state_.in_flight.begin(), state_.in_flight.end(),
                                 [&](const TestDescriptor& d) { return d.name == test.desc.name; });
    if (it != state_.in_flight.end()) {
        state_.in_flight.erase(it);
    }
    if (plan_ != nullptr) {
        if (!position) {
            // Only the closing paths, with a handful of tests, come here.
            const auto at =
                std::find_if(plan_->begin(), plan_->end(),
                             [&](const TestDescriptor* d) { return d->name == test.desc.name; });
            if (at != plan_->end()) {
                position = static_cast<std::size_t>(at - plan_->begin());
            }
        }
        if (position && *position < reported_.size()) {
            reported_[*position] = true;
        }
    }
    record(state_, test, keep_successes_);
    reporter_.on_result(test, state_);
}

void RunRecorder::report_not_run(bool past_errors) {
    if (plan_ == nullptr) {
        return;
    }
    if (state_.not_run_reason.empty()) {
        // Every way a run gives up names its reason; this is the last resort.
        state_.not_run_reason = "the run ended before the test had its result";
    }
    if (ending_asked_) {
        // Whatever ends the process later, these stay where the user's
        // --fail-fast put them: stopped, not failed or counted.
        state_.stopped_reason = std::move(state_.not_run_reason);
        state_.not_run_reason.clear();
        for (std::size_t position = 0; position < reported_.size(); ++position) {
            if (!reported_[position]) {
                reported_[position] = true;
                state_.stopped.push_back((*plan_)[position]);
            }
        }
        return;
    }
    for (std::size_t position = 0; position < reported_.size(); ++position) {
        if (reported_[position]) {
            continue;
        }
        CompletedTest test{
            *(*plan_)[position],
            {ResultKind::ignored, std::string(not_run_prefix) + state_.not_run_reason},
            std::nullopt,
            {}};
        test.result.not_run = true;
        if (!past_errors) {
            finish(test, position);
            continue;
        }
        try {
            finish(test, position);
        } catch (...) {
            // The report that failed now is sent nothing more; the others
            // still get the rest.
        }
    }
}

void RunRecorder::run_finished(std::chrono::nanoseconds exec_time) {
    const std::lock_guard lock(mutex_);
    report_not_run(false);
    state_.exec_time = exec_time;
    reporter_.on_run_finish(state_);
    release_output();
}

bool RunRecorder::close_early(
    const std::function<std::vector<CompletedTest>(const RunState&, std::string& reason)>&
        fail_running,
    std::chrono::nanoseconds exec_time, std::chrono::milliseconds wait) {
    // Never released: nothing may report after the run finish.
    if (!mutex_.try_lock_for(wait)) {
        return false;
    }
    // A report that fails now (a console nobody reads) is sent nothing
    // more; the others, the report files, still close whole.
    const auto past_errors = [](const auto& event) {
        try {
            event();
        } catch (...) {
        }
    };
    std::string reason;
    for (const CompletedTest& test : fail_running(state_, reason)) {
        // A test started by another test's thread may not have been
        // reported as started yet.
        const auto reported = [&](const TestDescriptor& d) { return d.name == test.desc.name; };
        if (std::none_of(state_.in_flight.begin(), state_.in_flight.end(), reported)) {
            state_.in_flight.push_back(test.desc);
            past_errors([&] { reporter_.on_test_start(test.desc); });
        }
        past_errors([&] { finish(test, std::nullopt); });
    }
    if (state_.not_run_reason.empty()) {
        state_.not_run_reason = std::move(reason);
    }
    report_not_run(true);
    state_.exec_time = exec_time;
    past_errors([&] { reporter_.on_run_finish(state_); });
    past_errors([&] { release_output(); });
    return true;
}

void RunRecorder::give_up_after_error(std::string reason) noexcept {
    try {
        const std::lock_guard lock(mutex_);
        if (state_.not_run_reason.empty()) {
            state_.not_run_reason = std::move(reason);
        }
        report_not_run(true);
    } catch (...) {
        // Out of memory for a message: the run has stopped with its error.
    }
}

int exit_status(const RunState& state) {
    return state.success() ? exit_success : exit_failure;
}

bool is_failure(ResultKind kind) {
    return kind == ResultKind::failed || kind == ResultKind::failed_with_message ||
           kind == ResultKind::time_limit_exceeded;
}

}  // namespace test_runner
