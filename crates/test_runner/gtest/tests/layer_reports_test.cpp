// The GoogleTest layer's suite run from outside, as a user sees it: whole
// outputs in the pretty, JSON and JUnit formats compared with the expected
// texts in data/ (durations normalised), the listing, the event log a
// suite's own main prints, and the exit statuses. Re-approve with
// UPDATE_GOLDEN=1 after an intended change.

#include <algorithm>
#include <cstddef>
#include <filesystem>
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
const std::string surface = GTEST_SURFACE_FIXTURE_PATH;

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
    // Named even when pretty: a layer program's console is GoogleTest's
    // unless the command line chooses one of the runner's formats.
    std::vector<std::string> args{"--test-threads", "1", "--format", std::string(format)};
    if (format != "pretty") {
        args.insert(args.end(), {"-U", "unstable-options"});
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

// What suites use beyond the checks: GoogleTest's other headers, checks on
// checks, wide characters, null-pointer literals, helper macros, the
// directories, arguments and flags, and debug death checks in a release
// build, passing and failing.
void surface_in_pretty_format() {
    const Run run =
        run_in_format(surface, "pretty", {},
                      {{"TEST_TMPDIR", "/tmp/surface-scratch"}, {"TEST_SRCDIR", "/data/surface"}});
    test_support::check_golden("surface_pretty.txt", run.out);
    assert_eq(run.err, std::string());
    assert_eq(run.status, 101);
}

// The names of the tests a JSON run reported (run or ignored), in order.
std::vector<std::string> reported_tests(const std::string& json) {
    static const std::regex event(
        R"re("type": "test", "name": "([^"]+)", "event": "(ok|failed|ignored)")re");
    std::vector<std::string> tests;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), event);
         it != std::sregex_iterator(); ++it) {
        tests.push_back((*it)[1]);
    }
    return tests;
}

// The full names of a GoogleTest listing, in order.
std::vector<std::string> listed_names(const std::string& listing) {
    std::vector<std::string> names;
    std::string suite;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = std::min(listing.find('\n', start), listing.size());
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) {
            line.pop_back();  // Windows ends the listing's lines with CR LF
        }
        if (line.starts_with("  ")) {
            names.push_back(suite + line.substr(2, line.find(' ', 2) - 2));
        } else if (!line.empty()) {
            suite = line.substr(0, line.find('.') + 1);
        }
    }
    return names;
}

bool disabled(const std::string& name) {
    return name.starts_with("DISABLED_") || name.find(".DISABLED_") != std::string::npos;
}

// GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX deal the tests as GoogleTest
// does: the runnable ones in listing order, the i-th to shard i % total, a
// disabled test with the runnable one after it. Every shard touches
// GTEST_SHARD_STATUS_FILE; a runner's TEST_TOTAL_SHARDS beside them (as an
// engine sets both) does not split the share again; one variable without
// the other is an error.
void googletest_sharding() {
    const std::vector<std::string> names =
        listed_names(run_process(constructs, {"--gtest_list_tests"}).out);
    assert_eq(names.size() > 10, true);
    constexpr std::size_t total = 3;
    std::vector<std::vector<std::string>> expected(total);
    std::size_t runnable = 0;
    for (const std::string& name : names) {
        expected[runnable % total].push_back(name);
        runnable += disabled(name) ? 0 : 1;
    }
    const test_support::TempDir scratch;
    for (std::size_t index = 0; index < total; ++index) {
        for (const bool engine_too : {false, true}) {
            const std::string status_file =
                scratch.path() + "/status_" + std::to_string(index) + (engine_too ? "e" : "");
            Env env{{"GTEST_TOTAL_SHARDS", std::to_string(total)},
                    {"GTEST_SHARD_INDEX", std::to_string(index)},
                    {"GTEST_SHARD_STATUS_FILE", status_file}};
            if (engine_too) {
                env["TEST_TOTAL_SHARDS"] = std::to_string(total);
                env["TEST_SHARD_INDEX"] = std::to_string(index);
            }
            const Run run = run_in_format(constructs, "json", {}, env);
            assert_eq(reported_tests(run.raw), expected[index]);
            assert_eq(std::filesystem::exists(status_file), true);
        }
    }
    // Printed before the run, through the C runtime, which ends lines with
    // CR LF on Windows.
    const auto lf_only = [](const std::string& text) {
        return std::regex_replace(text, std::regex("\r\n"), "\n");
    };
    const Run lone = run_in_format(constructs, "pretty", {}, {{"GTEST_SHARD_INDEX", "1"}});
    assert_eq(lf_only(lone.err),
              std::string("error: GTEST_SHARD_INDEX is set without GTEST_TOTAL_SHARDS\n"));
    assert_eq(lone.out, std::string());
    assert_eq(lone.status, 101);
    const Run beyond = run_in_format(constructs, "pretty", {},
                                     {{"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", "2"}});
    assert_eq(lf_only(beyond.err), std::string("error: GTEST_SHARD_INDEX must be a number below "
                                               "GTEST_TOTAL_SHARDS (was `2` of 2)\n"));
    assert_eq(beyond.status, 101);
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

#if defined(GTEST_ADDITIONS_FIXTURE_PATH)
const std::string additions = GTEST_ADDITIONS_FIXTURE_PATH;

// What the runner adds, in GoogleTest's console as lines of its shape: a
// crash and a time limit named on the test's FAILED line (isolated, the run
// goes on), each failed try of a test run again, and the tests a crash left
// unrun when nothing isolated it. No --format: the console is GoogleTest's,
// and so is the status, 1.
void runner_additions_in_googletests_console() {
    struct Case {
        std::string_view golden;
        std::vector<std::string> args;
        Env env;
        bool ends_by_signal;
    };
    const std::vector<Case> cases{
        {"additions_isolated.txt",
         {"--gtest_filter=-*SecondTry"},
         {{"TEST_ISOLATE", "1"}, {"TEST_TIME_LIMIT", "0.5"}},
         false},
        {"additions_retried.txt",
         {"--gtest_filter=*SecondTry:*AlwaysFails"},
         {{"TEST_RETRIES", "1"}, {"TEST_ISOLATE", std::nullopt}},
         false},
        {"additions_crash_ends_run.txt", {}, {{"TEST_ISOLATE", std::nullopt}}, true},
    };
    static const std::regex milliseconds(R"(\([0-9]+ ms)");
    for (const Case& c : cases) {
        const auto result = run_process(additions, c.args, with_env(c.env));
        test_support::check_golden(c.golden, std::regex_replace(result.out, milliseconds, "(N ms"));
        if (c.ends_by_signal) {
            // The runner ends as the crash would have ended it.
            assert_eq(result.status != 0 && result.status != 1, true);
        } else {
            assert_eq(result.status, 1);
        }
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
    TEST_RUNNER_UNIT_TEST(surface_in_pretty_format),
    TEST_RUNNER_UNIT_TEST(googletest_sharding),
#if defined(GTEST_DEATH_FIXTURE_PATH)
    TEST_RUNNER_UNIT_TEST(death_checks_in_each_format),
#endif
#if defined(GTEST_ADDITIONS_FIXTURE_PATH)
    TEST_RUNNER_UNIT_TEST(runner_additions_in_googletests_console),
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
