// The JSON event stream, fed events directly and read back whole.
#include <chrono>
#include <string>
#include <vector>

#include "events/recorder.hpp"
#include "formats/json.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::CompletedTest;
using test_runner::JsonReporter;
using test_runner::ResultKind;
using test_runner::RunState;
using test_runner::TestDescriptor;

namespace {

using namespace std::chrono_literals;

// Keeps every write apart and notes the flushes between them.
class RecordingSink final : public test_runner::OutputSink {
  public:
    // One call becomes one entry, so a line written in two pieces would show up as an extra entry.
    // The bytes are copied into a string of the sink's own and can be read after the reporter has
    // returned.
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    // The marker goes into the same list as the writes and so keeps its place among them: two
    // writes without a flush between them would stand side by side. Event lines begin with a
    // brace, so none of them can be taken for the marker.
    void flush() override { writes.emplace_back("<flush>"); }
    std::vector<std::string> writes;

    // Joins the writes and leaves the flush markers out, so a test that compares text does not
    // depend on how the output was split or flushed.
    [[nodiscard]] std::string text() const {
        std::string all;
        for (const std::string& w : writes) {
            if (w != "<flush>") {
                all += w;
            }
        }
        return all;
    }
};

// The ignore flag follows from the message alone: a message, even an empty one, sets it, and
// std::nullopt leaves it false. The "skipped_plain" case thus has a descriptor that is not marked
// ignored, and its "ignored" event rests on the result kind.
TestDescriptor descriptor(std::string_view name,
                          std::optional<std::string_view> ignore_message = {}) {
    TestDescriptor desc;
    desc.name = name;
    desc.ignore = ignore_message.has_value();
    desc.ignore_message = ignore_message;
    return desc;
}

// The defaults describe a test that printed nothing, was not timed and has no message. With
// exec_time left absent, the expected lines have no exec_time member.
CompletedTest completed(TestDescriptor desc, ResultKind kind, std::string captured = {},
                        std::optional<std::chrono::nanoseconds> exec_time = {},
                        std::string message = {}) {
    return CompletedTest{
        std::move(desc), {kind, std::move(message)}, exec_time, std::move(captured)};
}

// Plays a run through the runner's event layer into the reporter, as the
// executor would.
std::string play(JsonReporter& formatter, RecordingSink& sink,
                 const std::vector<CompletedTest>& results, std::optional<std::uint64_t> seed,
                 std::chrono::nanoseconds suite_time = 1500ms, std::size_t filtered_out = 0) {
    // The recorder drives `formatter`, but the returned text is taken from `sink`, so the caller
    // must pass the very sink the reporter was built on.
    test_runner::RunRecorder events(formatter);
    // The number of results becomes test_count in the first line. The seed is shown there only
    // when present, while filtered_out turns up in the last line.
    events.run_started({results.size(), seed, 1, filtered_out, std::nullopt});
    for (const CompletedTest& test : results) {
        // Sent for ignored tests too, which is why the expected text has a started line before the
        // result of "skipped".
        events.test_started(test.desc);
        events.test_finished(test);
    }
    // Has to come before the text is read, because it brings the closing suite line. The passed,
    // failed and ignored counts in that line are not handed over here; they result from the tests
    // finished above.
    events.run_finished(suite_time);
    return sink.text();
}

void reports_a_passing_run() {
    RecordingSink sink;
    JsonReporter formatter(sink, false);
    // The captured "quiet" must leave no trace, since the reporter is built without show-output.
    // With no seed and no test times, those members are missing instead of being null or 0. The
    // suite time of 2s prints as 2, without a fraction.
    const std::string text = play(formatter, sink,
                                  {completed(descriptor("a::first"), ResultKind::ok, "quiet\n"),
                                   completed(descriptor("second"), ResultKind::ok)},
                                  std::nullopt, 2s, 4);
    assert_eq(text,
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
              "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"a::first\" }\n"
              "{ \"type\": \"test\", \"name\": \"a::first\", \"event\": \"ok\" }\n"
              "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"second\" }\n"
              "{ \"type\": \"test\", \"name\": \"second\", \"event\": \"ok\" }\n"
              "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 2, \"failed\": 0, "
              "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 4, \"exec_time\": 2 }\n");
}

// Every kind of result, with times, output and a seed: member order is
// exec_time, stdout, then the kind's own member.
void reports_every_result_kind() {
    RecordingSink sink;
    JsonReporter formatter(sink, true);
    // The cases make optional members drop out in turn: "silent" has a time but empty output,
    // hence no stdout even with show-output on; "quiet_note" has neither and keeps just its
    // message; "skipped" takes its message from the descriptor, not from the result.
    const std::string text =
        play(formatter, sink,
             {
                 completed(descriptor("shown"), ResultKind::ok, "out \"q\"\n", 12ms),
                 completed(descriptor("silent"), ResultKind::ok, "", 500ms),
                 completed(descriptor("broken"), ResultKind::failed, "a\tb\x01\xff\n", 1s),
                 completed(descriptor("noted"), ResultKind::failed_with_message, "before\n", 3ms,
                           "failed at x.cpp:1:2\nnot expected"),
                 completed(descriptor("quiet_note"), ResultKind::failed_with_message, "", {}, "m"),
                 completed(descriptor("slow"), ResultKind::time_limit_exceeded, "slow out", 61s),
                 completed(descriptor("skipped", "needs \"db\""), ResultKind::ignored),
                 completed(descriptor("skipped_plain", std::nullopt), ResultKind::ignored),
             },
             42, 1234567891ns);
    assert_eq(
        text,
        "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 8, \"shuffle_seed\": 42 }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"shown\" }\n"
        "{ \"type\": \"test\", \"name\": \"shown\", \"event\": \"ok\", \"exec_time\": 0.012, "
        "\"stdout\": \"out \\\"q\\\"\\n\" }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"silent\" }\n"
        "{ \"type\": \"test\", \"name\": \"silent\", \"event\": \"ok\", \"exec_time\": 0.5 }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"broken\" }\n"
        "{ \"type\": \"test\", \"name\": \"broken\", \"event\": \"failed\", \"exec_time\": 1, "
        "\"stdout\": \"a\\tb\\u0001\xef\xbf\xbd\\n\" }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"noted\" }\n"
        "{ \"type\": \"test\", \"name\": \"noted\", \"event\": \"failed\", \"exec_time\": 0.003, "
        "\"stdout\": \"before\\n\", \"message\": \"failed at x.cpp:1:2\\nnot expected\" }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"quiet_note\" }\n"
        "{ \"type\": \"test\", \"name\": \"quiet_note\", \"event\": \"failed\", "
        "\"message\": \"m\" }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"slow\" }\n"
        "{ \"type\": \"test\", \"name\": \"slow\", \"event\": \"failed\", \"exec_time\": 61, "
        "\"stdout\": \"slow out\", \"reason\": \"time limit exceeded\" }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"skipped\" }\n"
        "{ \"type\": \"test\", \"name\": \"skipped\", \"event\": \"ignored\", "
        "\"message\": \"needs \\\"db\\\"\" }\n"
        "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"skipped_plain\" }\n"
        "{ \"type\": \"test\", \"name\": \"skipped_plain\", \"event\": \"ignored\" }\n"
        "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 2, \"failed\": 4, "
        "\"ignored\": 2, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": 1.234567891 }\n");
}

// Output of a passing test appears only with show-output; a failing test's
// always does.
void shows_passing_output_only_on_request() {
    for (const bool show_output : {false, true}) {
        RecordingSink sink;
        JsonReporter formatter(sink, show_output);
        RunState state;
        const CompletedTest ok = completed(descriptor("p"), ResultKind::ok, "x");
        const CompletedTest failed = completed(descriptor("f"), ResultKind::failed, "y");
        // Results go straight to the reporter with no recorder between, so the text holds just the
        // two result lines, without started or suite lines.
        formatter.on_result(ok, state);
        formatter.on_result(failed, state);
        assert_eq(sink.text(),
                  std::string("{ \"type\": \"test\", \"name\": \"p\", \"event\": \"ok\"") +
                      (show_output ? ", \"stdout\": \"x\"" : "") +
                      " }\n{ \"type\": \"test\", \"name\": \"f\", \"event\": \"failed\", "
                      "\"stdout\": \"y\" }\n");
    }
}

void escapes_names_and_reports_timeouts() {
    RecordingSink sink;
    JsonReporter formatter(sink, false);
    // Quote, backslash, tab and a control byte cannot stand unescaped in a JSON string. A C++ hex
    // escape takes in every hex digit that follows it, so text added after \x01 could change that
    // byte.
    const TestDescriptor odd = descriptor("odd \"name\"\\\t\x01");
    formatter.on_test_start(odd);
    // Called directly because play sends no timeouts. The line carries the name, escaped as in the
    // started line, and no result.
    formatter.on_timeout(odd);
    assert_eq(sink.text(),
              "{ \"type\": \"test\", \"event\": \"started\", \"name\": "
              "\"odd \\\"name\\\"\\\\\\t\\u0001\" }\n"
              "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": "
              "\"odd \\\"name\\\"\\\\\\t\\u0001\" }\n");
}

// Each event is one write of one whole line, flushed at once, so lines
// reach the reader whole and in time.
void writes_each_line_at_once() {
    RecordingSink sink;
    JsonReporter formatter(sink, true);
    // The returned text is dropped, as only the split into writes matters here. The line breaks
    // inside the captured output must come out escaped, or one event would spread over several
    // lines.
    play(formatter, sink,
         {completed(descriptor("a"), ResultKind::failed, "multi\nline\n"),
          completed(descriptor("b"), ResultKind::ok, "more\n")},
         7);
    // Six lines are expected: the suite start, a start and a result for both tests, and the suite
    // end. With a flush after each that makes 12 entries, so the last i is 10 and i + 1 stays in
    // range.
    assert_eq(sink.writes.size(), std::size_t{2 * 6});
    for (std::size_t i = 0; i < sink.writes.size(); i += 2) {
        const std::string& line = sink.writes[i];
        // The first line break must also be the last byte, which rules out a break inside the line
        // as well as a missing one at its end.
        assert_eq(line.find('\n'), line.size() - 1);
        assert_eq(sink.writes[i + 1], "<flush>");
    }
}

// A new test function has to be added here to run, since main hands over this table and nothing
// else.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(reports_a_passing_run),
    TEST_RUNNER_UNIT_TEST(reports_every_result_kind),
    TEST_RUNNER_UNIT_TEST(shows_passing_output_only_on_request),
    TEST_RUNNER_UNIT_TEST(escapes_names_and_reports_timeouts),
    TEST_RUNNER_UNIT_TEST(writes_each_line_at_once),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
