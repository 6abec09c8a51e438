// The checks fixture run from outside, as a user sees its reports: the
// messages of checks that keep going, of compound values, of multi-line
// texts, of tolerances and of death tests, and skips at run time, in the
// pretty, JSON and JUnit formats, run in one process and isolated.

#include <fstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::with_env;

const std::string fixture = CHECKS_FIXTURE_PATH;
constexpr std::string_view fixture_source = "crates/test_runner/tests/checks_fixture.cpp";

// "checks_fixture.cpp:LINE:COLUMN", where the only line holding `line_text`
// has `callee` (its first occurrence).
std::string position_of(std::string_view line_text, std::string_view callee) {
    std::ifstream file(std::string(SOURCE_ROOT) + "/" + std::string(fixture_source));
    std::string found;
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (line.find(line_text) == std::string::npos) {
            continue;
        }
        const std::size_t column = line.find(callee);
        if (!found.empty() || column == std::string::npos) {
            test_runner::fail("no single line holds " + std::string(line_text));
        }
        found = std::to_string(number) + ":" + std::to_string(column + 1);
    }
    if (found.empty()) {
        test_runner::fail("no line holds " + std::string(line_text));
    }
    return "checks_fixture.cpp:" + found;
}

// Where a condition macro's failure is reported: g++ gives the macro's name,
// clang its closing parenthesis.
#if defined(__clang__)
constexpr std::string_view macro_position = ");";
#else
constexpr std::string_view macro_position = "TEST_RUNNER_EXPECT";
#endif

struct Failure {
    std::string_view test;
    std::string position;  // of the report's first block
    std::string message;   // every block, as the report shows it
};

// The failures whose messages the issue asks to see, with all their blocks.
std::vector<Failure> failures() {
    return {
        {"expect_checks_keep_going", position_of("totals.size(), 3U", "expect_eq"),
         "assertion `left == right` failed\n  left: 2\n right: 3\n\nalso failed at {dir}" +
             position_of("totals[0] > 4", macro_position) +
             ":\nassertion failed: totals[0] > 4\n\nalso failed at {dir}" +
             position_of("expect_ne(totals[1]", "expect_ne") +
             ":\nassertion `left != right` failed\n  left: 5\n right: 5"},
        {"expect_then_assert", position_of("\"north\"", "expect_eq"),
         "assertion `left == right` failed\n  left: \"north\"\n right: \"south\"\n\nalso failed "
         "at {dir}" +
             position_of("1 + 1, 3", "assert_eq") +
             ":\nassertion `left == right` failed\n  left: 2\n right: 3"},
        {"map_mismatch", position_of("assert_eq(stock", "assert_eq"),
         "assertion `left == right` failed\n  left: {\"apples\": 3, \"pears\": 5}\n right: "
         "{\"apples\": 3, \"pears\": 4}"},
        {"tuple_and_variant_mismatch", position_of("assert_eq(got, want)", "assert_eq"),
         "assertion `left == right` failed\n  left: (1, \"one\", monostate)\n right: (1, "
         "\"one\", 2.5)"},
        {"undisplayable_mismatch", position_of("Rgb{255, 0, 16}", "assert_eq"),
         "assertion `left == right` failed\n  left: <palette::Rgb: 3 bytes: ff 00 10>\n right: "
         "<palette::Rgb: 3 bytes: ff 00 11>"},
        {"multiline_text_mismatch", position_of("assert_eq(got, expected)", "assert_eq"),
         "assertion `left == right` failed\n  left: \"SELECT id, name\nFROM customers\nWHERE "
         "region = 'north'\nORDER BY name;\"\n right: \"SELECT id, name\nFROM customers\nWHERE "
         "region = 'south'\nORDER BY name;\"\ndiff (-left +right):\n@@ -1,4 +1,4 @@\n SELECT id, "
         "name\n FROM customers\n-WHERE region = 'north'\n+WHERE region = 'south'\n ORDER BY "
         "name;"},
        {"sequence_mismatch", position_of("{1, 2, 30, 4}", "assert_eq"),
         "assertion `left == right` failed\n  left: [1, 2, 3, 4]\n right: [1, 2, 30, 4]\nfirst "
         "difference at index 2"},
        {"near_mismatch", position_of("assert_near(1.5", "assert_near"),
         "assertion `|left - right| <= tolerance` failed\n      left: 1.5\n     right: 1.75\n "
         "tolerance: 0.1\ndifference: 0.25"},
        {"float_eq_mismatch", position_of("assert_float_eq(1.0, 1.0001)", "assert_float_eq"),
         "assertion `left == right` (within 4 ULPs) failed\n      left: 1\n     right: "
         "1.0001\ndifference: 9.999999999998899e-05"},
        {"dies_but_returns", position_of("still standing", "assert_dies"),
         "expected the callable to die with \"index is corrupt\" in its standard error, but it "
         "returned normally\n stderr: \"still standing\n\""},
        {"exits_but_returns", position_of("assert_exits([] {}, 3)", "assert_exits"),
         "expected the callable to exit with status 3, but it returned normally\n stderr: \"\""},
        {"throws_column", position_of("assert_throws<std::runtime_error>", "assert_throws"),
         "expected an exception of type `std::runtime_error`, but none was thrown"},
        {"helper_column", position_of("check_positive(-2)", "check_positive"),
         "expected a positive value, got -2"},
    };
}

// The results every format reports, by test.
const std::vector<std::pair<std::string_view, std::string_view>> passing = {
    {"expect_checks_pass", "ok"}, {"undisplayable_equal", "ok"}, {"tolerances_hold", "ok"},
    {"dies_with_message", "ok"},  {"exits_with_status", "ok"},
};

ProcessResult run_fixture(const std::vector<std::string>& extra, bool isolated = false) {
    std::vector<std::string> args{"--test-threads", "1", "-U", "unstable-options"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_process(fixture, args,
                       with_env({{"TEST_ALLOW_UNSTABLE", "1"},
                                 {"TEST_ISOLATE", isolated ? "1" : std::optional<std::string>()}}));
}

void check_contains(const std::string& text, const std::string& part) {
    assert_true(text.find(part) != std::string::npos, "expected\n" + part + "\nin\n" + text);
}

// The directory the reports name the fixture's source in: where it stands
// relative to the build directory.
std::string reported_dir(const std::string& text) {
    const std::string head = ") failed at ";
    const std::size_t start = text.find(head);
    const std::size_t end = text.find("checks_fixture.cpp:", start);
    assert_true(start != std::string::npos && end != std::string::npos, "a failure report");
    return text.substr(start + head.size(), end - start - head.size());
}

std::string replace_dir(std::string message, const std::string& dir) {
    for (std::size_t at = message.find("{dir}"); at != std::string::npos;
         at = message.find("{dir}", at)) {
        message.replace(at, 5, dir);
    }
    return message;
}

// Every failure's report, whole, in `text`.
void check_failure_reports(const std::string& text) {
    const std::string dir = reported_dir(text);
    for (const Failure& failure : failures()) {
        TEST_RUNNER_CONTEXT("test ", failure.test);
        check_contains(text, "\nthread '" + std::string(failure.test) + "' (");
        check_contains(text, ") failed at " + dir + failure.position + ":\n" +
                                 replace_dir(failure.message, dir) + "\n");
    }
}

void check_pretty(bool isolated) {
    const ProcessResult result = run_fixture({}, isolated);
    assert_eq(result.status, 101);
    for (const auto& [test, outcome] : passing) {
        check_contains(result.out, "\ntest " + std::string(test) + " ... " + std::string(outcome));
    }
    // The skip reads as a test declared ignored with a reason, its output
    // kept back like a passing test's.
    check_contains(result.out, "\ntest skipped_at_run_time ... ignored, no GPU on this machine\n");
    check_failure_reports(result.out);
    // The checks that kept going reached the end of the body; the assertion
    // after a failed check did not.
    check_contains(result.out, "the body went on to its end");
    assert_true(result.out.find("never reached") == std::string::npos, "stopped by the assertion");
    check_contains(result.out,
                   "test result: FAILED. 5 passed; 13 failed; 1 ignored; 0 measured; 0 filtered "
                   "out;");
}

TEST_RUNNER_TEST(pretty_report_shows_every_form) {
    check_pretty(false);
}

TEST_RUNNER_TEST(pretty_report_is_the_same_isolated) {
    check_pretty(true);
}

// A position is where the compiler found the source, not where the
// executable stands or runs: a copy run from a directory outside the
// source and build trees reports the same columns.
TEST_RUNNER_TEST(positions_do_not_depend_on_where_it_runs) {
    const test_support::TempDir dir;
    const std::string copy = dir.path() + "/checks_fixture";
    // Copied by a process of its own: a descriptor open for writing that a
    // test running beside this one forks with would keep the copy from
    // being started.
    assert_eq(run_process(test_support::require_tool("cp", "coreutils"), {fixture, copy}).status,
              0);
    const ProcessResult result =
        run_process(copy, {"--test-threads", "1"},
                    test_support::ProcessOptions{{}, std::nullopt, dir.path(), {}});
    assert_eq(result.status, 101);
    check_failure_reports(result.out);
}

TEST_RUNNER_TEST(json_report_shows_every_form) {
    const ProcessResult result = run_fixture({"--format", "json"});
    assert_eq(result.status, 101);
    report_tools::check_json_lines("checks.json", result.out);
    const std::string results = report_tools::jq(
        "results.json", result.out,
        {"-r",
         R"jq(select(.type == "test" and .event != "started") | "\(.name) \(.event) \(.message // "")")jq"});
    for (const auto& [test, outcome] : passing) {
        check_contains(results, std::string(test) + " " + std::string(outcome) + " \n");
    }
    check_contains(results, "skipped_at_run_time ignored no GPU on this machine\n");
    const std::string failed_output = report_tools::jq(
        "failed.json", result.out, {"-r", R"jq(select(.event == "failed") | .stdout)jq"});
    check_failure_reports(failed_output);
}

TEST_RUNNER_TEST(junit_report_shows_every_form) {
    const ProcessResult result = run_fixture({"--format", "junit"});
    assert_eq(result.status, 101);
    check_contains(result.out, "failures=\"13\" tests=\"19\" skipped=\"1\"");
    // The skipped test is left out of the test cases, as an ignored one is.
    assert_true(result.out.find("name=\"skipped_at_run_time\"") == std::string::npos,
                "no test case for the skipped test");
    report_tools::xmllint("checks.xml", result.out);
    for (const Failure& failure : failures()) {
        check_contains(result.out, "name=\"" + std::string(failure.test) + "\"");
    }
    check_contains(result.out, "<![CDATA[  left: {\"apples\": 3, \"pears\": 5}]]>");
    check_contains(result.out, "<![CDATA[+WHERE region = 'south']]>");
    check_contains(result.out, "<![CDATA[also failed at " + reported_dir(result.out) +
                                   position_of("expect_ne(totals[1]", "expect_ne") + ":]]>");
}

TEST_RUNNER_TEST(skip_reads_as_a_declared_ignore_in_terse_and_the_log_file) {
    const test_support::TempDir dir;
    const std::string log = dir.path() + "/run.log";
    const ProcessResult terse =
        run_fixture({"--format", "terse", "--exact", "skipped_at_run_time", "--logfile", log});
    assert_eq(terse.status, 0);
    check_contains(terse.out,
                   "\ntest: skipped_at_run_time, ignore_message: no GPU on this "
                   "machine\n");
    assert_eq(test_support::read_file(log),
              std::string("ignored: no GPU on this machine skipped_at_run_time\n"));
}

}  // namespace
