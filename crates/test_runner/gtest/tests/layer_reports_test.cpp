// The GoogleTest layer's suite run from outside, as a user sees it: whole
// outputs in the pretty, JSON and JUnit formats compared with the expected
// texts in data/ (durations normalised), the listing, the event log a
// suite's own main prints, and the exit statuses. Re-approve with
// UPDATE_GOLDEN=1 after an intended change.

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/table.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_support::run_process;
using test_support::with_env;

const std::string constructs = GTEST_CONSTRUCTS_FIXTURE_PATH;
const std::string events = GTEST_EVENTS_FIXTURE_PATH;

// A check is a macro, and g++ and clang place a macro's call at different
// columns; the line is what the suite's positions are compared by.
std::string without_columns(const std::string& text) {
    // Windows prints the path with backslashes, doubled inside JSON.
    static const std::regex position(
        R"((gtest(?:/|\\{1,2})tests(?:/|\\{1,2})[A-Za-z_/\\]+\.cpp:[0-9]+):[0-9]+)");
    return std::regex_replace(text, position, "$1:C");
}

struct Run {
    std::string raw;  // standard output as printed
    std::string out;  // standard output, durations and columns normalised
    std::string err;
    int status;
};

using Env = std::map<std::string, std::optional<std::string>>;

// `executable` in report `format`, one test at a time, with `extra` after
// the format options.
Run run_in_format(const std::string& executable, std::string_view format,
                  const std::vector<std::string>& extra, Env env = {}) {
    std::vector<std::string> args{"--test-threads", "1"};
    if (format != "pretty") {
        args.insert(args.end(), {"-U", "unstable-options", "--format", std::string(format)});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    env["TEST_ALLOW_UNSTABLE"] = "1";
    const auto result = run_process(executable, args, with_env(std::move(env)));
    return {result.out, without_columns(test_support::normalize_durations(result.out)), result.err,
            result.status};
}

// Every construct, passing and failing, in each format.
void constructs_in_each_format() {
    for (const std::string_view format : {"pretty", "json", "junit"}) {
        const Run run = run_in_format(constructs, format, {});
        test_support::check_golden("constructs_" + std::string(format) + ".txt", run.out);
        assert_eq(run.err, std::string());
        assert_eq(run.status, 101);
    }
}

// The listing as GoogleTest prints it, with each value and type parameter:
// what CMake's gtest_discover_tests reads.
void constructs_listing() {
    const auto result = run_process(constructs, {"--gtest_list_tests"});
    std::string listing = result.out;
#if defined(_WIN32)
    // Printed through the C runtime's standard output, which ends every line
    // with CR LF on Windows, as GoogleTest's listing does there.
    const std::string lf_only = std::regex_replace(listing, std::regex("\r\n"), "\n");
    assert_eq(std::count(lf_only.begin(), lf_only.end(), '\r'), std::ptrdiff_t{0});
    assert_eq(
        lf_only.size() + static_cast<std::size_t>(std::count(lf_only.begin(), lf_only.end(), '\n')),
        listing.size());
    listing = lf_only;
#endif
    test_support::check_golden("constructs_listing.txt", listing);
    assert_eq(result.err, std::string());
    assert_eq(result.status, 0);
}

// The events a listener hears, in order, the environment around the tests,
// what InitGoogleTest leaves for main, the counts after the run and
// RUN_ALL_TESTS's status: printed by the fixture's main on standard error,
// the same in every format, while standard output carries only the report.
// Isolated, the tests run in child processes, and a listener of the parent
// hears the run's events but none of a test's.
void events_and_status() {
    struct Case {
        std::string_view format;
        std::vector<std::string> args;
        std::optional<std::string> isolate;
        std::string_view out_golden;
        std::string_view err_golden;
        int status;
    };
    const std::vector<std::string> mixed{"--keep", "--gtest_color=no", "word"};
    const std::vector<Case> cases{
        {"pretty", mixed, std::nullopt, "events_pretty.txt", "events_log_failing.txt", 101},
        {"json", mixed, std::nullopt, "events_json.txt", "events_log_failing.txt", 101},
        {"junit", mixed, std::nullopt, "events_junit.txt", "events_log_failing.txt", 101},
        {"pretty",
         {"--gtest_filter=*Environment*", "--keep", "word"},
         std::nullopt,
         "events_passing.txt",
         "events_log_passing.txt",
         0},
        {"pretty", mixed, "1", "events_pretty.txt", "events_log_isolated.txt", 101},
    };
    for (const Case& c : cases) {
        const Run run = run_in_format(events, c.format, c.args, {{"TEST_ISOLATE", c.isolate}});
        test_support::check_golden(c.out_golden, run.out);
        test_support::check_golden(c.err_golden, run.err);
        assert_eq(run.status, c.status);
    }
}

#if defined(GTEST_DEATH_FIXTURE_PATH)
const std::string death = GTEST_DEATH_FIXTURE_PATH;

void death_checks_in_each_format() {
    for (const std::string_view format : {"pretty", "json", "junit"}) {
        const Run run = run_in_format(death, format, {});
        test_support::check_golden("death_" + std::string(format) + ".txt", run.out);
        assert_eq(run.err, std::string());
        assert_eq(run.status, 101);
    }
}
#endif

#if defined(GTEST_LAYER_CHECK_WITH_TOOLS)
// An environment whose set-up fails a check: no test runs, and every one is
// reported not run for that failure, in every report, isolated or not.
void a_failed_set_up_leaves_every_test_not_run() {
    for (const std::optional<std::string>& isolate :
         {std::optional<std::string>(), std::optional<std::string>("1")}) {
        TEST_RUNNER_CONTEXT("isolated: ", isolate.value_or("no"));
        const test_support::TempDir dir;
        const std::string xml = dir.path() + "/report.xml";
        const Env env = {
            {"EVENTS_WAREHOUSE_CLOSED", "1"}, {"XML_OUTPUT_FILE", xml}, {"TEST_ISOLATE", isolate}};
        const Run json = run_in_format(events, "json", {}, env);
        TEST_RUNNER_CONTEXT("stdout:\n", json.raw, "\nstderr:\n", json.err);
        assert_eq(json.status, 101);
        report_tools::check_json_lines("json", json.raw);
        const std::string results =
            report_tools::jq("results", json.raw,
                             {"-r",
                              "select(.type == \"test\" and .event != \"started\") | [.event, "
                              "(.message | split(\"\\n\")[0])] | join(\"|\")"});
        const std::string expected_line =
            "ignored|not run: the test program's set-up failed: Expected equality of these "
            "values:";
        std::size_t lines = 0;
        for (std::size_t at = 0; at < results.size(); at = results.find('\n', at) + 1) {
            assert_eq(results.substr(at, expected_line.size()), expected_line);
            ++lines;
        }
        assert_eq(lines > 0, true);
        const std::string file = test_support::read_file(xml);
        report_tools::check_junit_schema("report.xml", file);
        assert_eq(file.find("<skipped message=\"not run: the test program&apos;s set-up failed") !=
                      std::string::npos,
                  true);
    }
}

// The machine-readable reports as their readers take them: every JSON line
// one object for jq, every JUnit report valid by the project's schema.
void reports_read_back_by_tools() {
    report_tools::check_json_lines("constructs_json", run_in_format(constructs, "json", {}).raw);
    report_tools::check_junit_schema("constructs_junit",
                                     run_in_format(constructs, "junit", {}).raw);
    report_tools::check_junit_schema("events_junit", run_in_format(events, "junit", {}).raw);
#if defined(GTEST_DEATH_FIXTURE_PATH)
    report_tools::check_json_lines("death_json", run_in_format(death, "json", {}).raw);
    report_tools::check_junit_schema("death_junit", run_in_format(death, "junit", {}).raw);
#endif
}
#endif

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(constructs_in_each_format),
    TEST_RUNNER_UNIT_TEST(constructs_listing),
    TEST_RUNNER_UNIT_TEST(events_and_status),
#if defined(GTEST_DEATH_FIXTURE_PATH)
    TEST_RUNNER_UNIT_TEST(death_checks_in_each_format),
#endif
#if defined(GTEST_LAYER_CHECK_WITH_TOOLS)
    TEST_RUNNER_UNIT_TEST(reports_read_back_by_tools),
    TEST_RUNNER_UNIT_TEST(a_failed_set_up_leaves_every_test_not_run),
#endif
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
