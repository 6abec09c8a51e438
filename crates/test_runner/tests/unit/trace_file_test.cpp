// The run's timeline (TEST_TRACE_FILE) from outside: the file a trace viewer
// opens, read with jq. Each test is one slice with its result, a lane never
// holds two tests at once, and the file is whole after a crash, under
// isolation, or not written at all when its path cannot be.

#include <filesystem>
#include <string>
#include <vector>

#include "json_report_tools.hpp"
#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/table.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::TempDir;
using test_support::with_env;

const std::string fixture = RUNNER_FIXTURE_PATH;
const std::string crash_fixture = CRASH_FIXTURE_PATH;

// "name|result" of every test slice, sorted by name.
std::string test_slices(std::string_view trace) {
    return report_tools::jq("test_slices", trace,
                            {"-r",
                             "[.traceEvents[] | select(.ph == \"X\" and .cat == \"test\")] | "
                             "sort_by(.name)[] | [.name, .args.result] | join(\"|\")"});
}

// "name|result" of every result in a JSON event stream, sorted by name.
std::string json_results(std::string_view stream) {
    return report_tools::jq("json_results", stream,
                            {"-r", "-s",
                             "[.[] | select(.type == \"test\" and .event != \"started\")] | "
                             "sort_by(.name)[] | [.name, .event] | join(\"|\")"});
}

// Slices on one worker lane that start before the one before them ended.
std::string overlaps(std::string_view trace) {
    return report_tools::jq(
        "overlaps", trace,
        {"-r",
         "[.traceEvents[] | select(.ph == \"X\" and .cat == \"test\" and .tid > 0)] | "
         "group_by([.pid, .tid])[] | sort_by(.ts) | . as $lane | range(1; length) | "
         "select($lane[.].ts < $lane[. - 1].ts + $lane[. - 1].dur) | $lane[.].name"});
}

std::string phases(std::string_view trace) {
    return report_tools::jq(
        "phases", trace,
        {"-r", "[.traceEvents[] | select(.cat == \"phase\") | .name] | sort | join(\" \")"});
}

// At 4 threads: one slice per test with the result the JSON report gives
// it, the run's phases, no two tests at once on one lane, and a lane named
// for each worker that ran tests.
void a_threaded_run_is_one_slice_per_test() {
    const TempDir dir;
    const std::string trace_path = dir.path() + "/run.json";
    const ProcessResult result =
        run_process(fixture, {"--test-threads", "4", "-U", "unstable-options", "--format", "json"},
                    with_env({{"TEST_ALLOW_UNSTABLE", "1"}, {"TEST_TRACE_FILE", trace_path}}));
    assert_eq(result.status, 101);
    const std::string trace = test_support::read_file(trace_path);
    assert_eq(test_slices(trace), json_results(result.out));
    assert_eq(
        report_tools::jq("count", trace, {"[.traceEvents[] | select(.cat == \"test\")] | length"}),
        std::string("14\n"));
    assert_eq(overlaps(trace), std::string());
    assert_eq(phases(trace), std::string("parsing reporting selection tests\n"));
    // Tests that ran carry their thread's name, as the system keeps it.
    assert_eq(report_tools::jq("thread_name", trace,
                               {"-r",
                                ".traceEvents[] | select(.name == \"failing::throws_exception\") "
                                "| .args.thread_name"}),
              std::string("failing::throws\n"));
    const std::string lanes = report_tools::jq(
        "lanes", trace,
        {"-r",
         "[.traceEvents[] | select(.cat == \"test\" and .tid > 0) | .tid] | unique | "
         "all(. >= 1 and . <= 4)"});
    assert_eq(lanes, std::string("true\n"));
    assert_eq(std::filesystem::exists(trace_path + ".tmp"), false);
}

// The console report is byte for byte what it is without the trace.
void the_console_report_is_unchanged() {
    const TempDir dir;
    const ProcessResult result =
        run_process(fixture, {"--test-threads", "1"},
                    with_env({{"TEST_TRACE_FILE", dir.path() + "/run.json"}}));
    test_support::check_golden("console_fixture_pretty.txt",
                               test_support::normalize_durations(result.out));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 101);
}

// A crash ends the process in the middle of the run: the trace is still
// whole, and holds the crashed test as failed (and the test it never
// started as a mark of no length, as it does an ignored test). Under isolation every child
// is a process of its own, the parent's phases stay in the parent.
void the_trace_is_whole_after_a_crash() {
    struct Case {
        bool isolate;
        std::string_view expected;
    };
    const Case cases[] = {
        {false, "a_passes|ok\ncrash::abort|failed\nz_passes|ignored\n"},
        {true, "a_passes|ok\ncrash::abort|failed\nz_passes|ok\n"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string trace_path = dir.path() + "/run.json";
        std::map<std::string, std::optional<std::string>> env{{"TEST_TRACE_FILE", trace_path}};
        env["TEST_ISOLATE"] = c.isolate ? std::optional<std::string>("1") : std::nullopt;
        const ProcessResult result =
            run_process(crash_fixture,
                        {"--test-threads", "1", "--exact", "a_passes", "crash::abort", "z_passes"},
                        with_env(env));
        assert_true(result.status != 0, "the crash run passed");
        const std::string trace = test_support::read_file(trace_path);
        assert_eq(test_slices(trace), std::string(c.expected));
        assert_eq(overlaps(trace), std::string());
        // Processes holding tests, and whether each is the one with the phases.
        const std::string processes =
            report_tools::jq("processes", trace,
                             {"-r",
                              "[.traceEvents[] | select(.cat == \"phase\") | .pid] as $parent | "
                              "[.traceEvents[] | select(.cat == \"test\") | .pid] | unique | "
                              "map(. == $parent[0]) | map(tostring) | join(\" \")"});
        assert_eq(processes, std::string(c.isolate ? "false false" : "true") + "\n");
    }
}

// A path that cannot be written stops the run before any test, as an
// unwritable JUnit file does.
void an_unwritable_path_is_an_error() {
    const TempDir dir;
    const ProcessResult result =
        run_process(fixture, {"--test-threads", "1"},
                    with_env({{"TEST_TRACE_FILE", dir.path() + "/missing/run.json"}}));
    assert_eq(result.status, 101);
    assert_eq(result.err, "error: cannot write the trace to `" + dir.path() +
                              "/missing/run.json`: No such file or directory\n");
    assert_eq(result.out.find("test result"), std::string::npos);
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(a_threaded_run_is_one_slice_per_test),
    TEST_RUNNER_UNIT_TEST(the_console_report_is_unchanged),
    TEST_RUNNER_UNIT_TEST(the_trace_is_whole_after_a_crash),
    TEST_RUNNER_UNIT_TEST(an_unwritable_path_is_an_error),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
