// Reporters of a test executable's own: registered through the entry call
// they see every event of a run, and change nothing the runner prints; the
// fan-out keeps its order.

#include <string>
#include <vector>

#include "events/recorder.hpp"
#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/table.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::with_env;

const std::string fixture = RUNNER_FIXTURE_PATH;
const std::string reporting_fixture = REPORTING_FIXTURE_PATH;

struct Expected {
    std::string_view name;
    std::string_view kind;
};

// The fixture's table and results, in table order.
constexpr Expected fixture_results[] = {
    {"capture::prints_and_passes", "ok"},
    {"capture::prints_special_characters", "ok"},
    {"docs/guide.md - example (line 7)", "ok"},
    {"failing::assert_eq_mismatch", "failed"},
    {"failing::throws_exception", "failed"},
    {"ignored::with_message", "ignored"},
    {"ignored::without_message", "ignored"},
    {"integration_passes", "ok"},
    {"should_fail::any_failure", "ok"},
    {"should_fail::but_passes", "failed_with_message"},
    {"should_fail::expected_text_differs", "failed_with_message"},
    {"should_fail::expected_text_matches", "ok"},
    {"slow::over_a_minute", "ignored"},
    {"slow::sleeps_300ms", "ok"},
};

ProcessResult run_with_log(const std::string& executable, const std::vector<std::string>& args,
                           const std::string& log) {
    return run_process(executable, args, with_env({{"EVENT_LOG", log}}));
}

void own_reporter_sees_every_event_of_a_run() {
    const test_support::TempDir dir;
    const std::string log = dir.path() + "/events";
    const ProcessResult result = run_with_log(reporting_fixture, {"--test-threads", "1"}, log);
    // Exactly what the fixture alone prints.
    test_support::check_golden("console_fixture_pretty.txt",
                               test_support::normalize_durations(result.out));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 101);

    std::string expected = "run_start 14 filtered_out 0\n";
    for (const Expected& test : fixture_results) {
        expected += "test_start " + std::string(test.name) + "\n";
        if (test.kind != "ignored") {
            expected += "placement " + std::string(test.name) + "\n";
        }
        expected +=
            "result " + std::string(test.name) + " " + std::string(test.kind) + " in_flight 0\n";
    }
    // The runner keeps the list of passing tests for a reporter of the
    // executable's own even when no console shows it.
    expected += "run_finish passed 7 failed 4 ignored 3 in_flight 0 successes 7\n";
    assert_eq(test_support::read_file(log), expected);
}

void own_reporter_sees_a_listing() {
    const test_support::TempDir dir;
    const std::string log = dir.path() + "/events";
    const ProcessResult listed = run_with_log(reporting_fixture, {"--list", "slow::"}, log);
    const ProcessResult plain = run_process(fixture, {"--list", "slow::"});
    assert_eq(listed.out, plain.out);
    assert_eq(listed.status, 0);
    assert_eq(test_support::read_file(log), std::string("listing 2\n"));
}

// A reporter that fails stops the run with an error; the reports before it
// in line have written what they had.
void failing_reporter_stops_the_run() {
    const ProcessResult result = run_process(reporting_fixture, {"integration_passes"},
                                             with_env({{"EVENT_LOG_UNREACHABLE", "1"}}));
    assert_eq(result.out, std::string("\nrunning 1 test\n"));
    assert_eq(result.err, std::string("error: the run stopped: the event log is unreachable\n"));
    assert_eq(result.status, 101);
}

// Notes each event with the reporter's tag.
class Tagged final : public test_runner::Reporter {
  public:
    Tagged(std::string tag, std::string& notes) : tag_(std::move(tag)), notes_(notes) {}
    void on_run_start(const test_runner::RunStart& start) override {
        note("start " + std::to_string(start.test_count));
    }
    void on_test_start(const test_runner::TestDescriptor& test) override {
        note("begin " + std::string(test.name));
    }
    void on_result(const test_runner::CompletedTest& test,
                   const test_runner::RunState& state) override {
        note("end " + std::string(test.desc.name) + " in_flight " +
             std::to_string(state.in_flight.size()));
    }
    void on_run_finish(const test_runner::RunState& state) override {
        note("finish passed " + std::to_string(state.passed) + " failed " +
             std::to_string(state.failed));
    }

  private:
    void note(const std::string& text) { notes_ += tag_ + ": " + text + "\n"; }
    std::string tag_;
    std::string& notes_;
};

// Each event reaches every reporter, in the order they were added, before
// the next event; the run state counts tests still in flight.
void fan_out_feeds_reporters_in_order() {
    std::string notes;
    Tagged first("1", notes);
    Tagged second("2", notes);
    test_runner::FanOutReporter both{&first, &second};
    test_runner::RunRecorder events(both);
    const test_runner::TestDescriptor a{.name = "a", .source_file = "t.cpp"};
    const test_runner::TestDescriptor b{.name = "b", .source_file = "t.cpp"};
    events.run_started({2, std::nullopt, 2, 0, std::nullopt});
    events.test_started(a);
    events.test_started(b);
    events.test_finished({b, {test_runner::ResultKind::failed}, std::nullopt, {}});
    events.test_finished({a, {test_runner::ResultKind::ok}, std::nullopt, {}});
    events.run_finished(std::chrono::nanoseconds(0));
    assert_eq(notes, std::string("1: start 2\n2: start 2\n"
                                 "1: begin a\n2: begin a\n1: begin b\n2: begin b\n"
                                 "1: end b in_flight 1\n2: end b in_flight 1\n"
                                 "1: end a in_flight 0\n2: end a in_flight 0\n"
                                 "1: finish passed 1 failed 1\n2: finish passed 1 failed 1\n"));
    assert_eq(test_runner::exit_status(events.state()), 101);
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(own_reporter_sees_every_event_of_a_run),
    TEST_RUNNER_UNIT_TEST(own_reporter_sees_a_listing),
    TEST_RUNNER_UNIT_TEST(fan_out_feeds_reporters_in_order),
    TEST_RUNNER_UNIT_TEST(failing_reporter_stops_the_run),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
