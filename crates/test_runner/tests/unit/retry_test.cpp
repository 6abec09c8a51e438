// Retries, run from outside as a user would: a test that fails once and then
// passes passes with retries and is named flaky in every report; without
// retries it fails; a test that always fails fails after its last try; the
// same isolated. A bad TEST_RETRIES is an error.

#include <algorithm>
#include <map>
#include <optional>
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

const std::string fixture = RETRY_FIXTURE_PATH;

// Each run gets a fresh directory for the fixture's markers: its flaky tests
// fail on their first try there.
ProcessResult run_fixture(std::vector<std::string> args,
                          std::map<std::string, std::optional<std::string>> env,
                          const std::string& executable = fixture) {
    const test_support::TempDir markers;
    args.insert(args.begin(), {"-U", "unstable-options"});
    if (std::find(args.begin(), args.end(), "--test-threads") == args.end()) {
        args.insert(args.begin(), {"--test-threads", "1"});
    }
    env["TEST_ALLOW_UNSTABLE"] = "1";
    env["TEST_TMPDIR"] = markers.path();
    env.emplace("TEST_ISOLATE", std::nullopt);
    return test_support::run_process(executable, args, test_support::with_env(env));
}

void check_contains(std::string_view text, std::string_view part) {
    assert_true(text.find(part) != std::string_view::npos,
                "lacks:\n" + std::string(part) + "\n--- in:\n" + std::string(text));
}

struct Mode {
    std::string_view name;
    std::optional<std::string> isolate;
};
const Mode modes[] = {{"in one process", std::nullopt}, {"isolated", "1"}};

}  // namespace

TEST_RUNNER_TEST(flaky_tests_pass_on_a_retry_and_are_named_in_every_report) {
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        const std::map<std::string, std::optional<std::string>> env = {
            {"TEST_RETRIES", "2"}, {"TEST_ISOLATE", mode.isolate}};

        const ProcessResult pretty = run_fixture({}, env);
        assert_eq(pretty.status, 101);
        check_contains(pretty.out,
                       "test always_fails ... FAILED (failed 3 tries)\n"
                       "test flaky_once ... ok (flaky: passed on try 2)\n"
                       "test own_retries_flaky ... ok (flaky: passed on try 2)\n"
                       "test passes ... ok\n");
        check_contains(pretty.out, "test result: FAILED. 3 passed; 1 failed; ");

        const ProcessResult passing = run_fixture({"--skip", "always_fails"}, env);
        assert_eq(passing.status, 0);

        const ProcessResult terse = run_fixture({"--format", "terse"}, env);
        check_contains(terse.out, "always_fails --- FAILED (failed 3 tries)\n");
        check_contains(terse.out,
                       "\nflaky:\n    flaky_once (flaky: passed on try 2)\n"
                       "    own_retries_flaky (flaky: passed on try 2)\n");

        const ProcessResult json = run_fixture({"--format", "json"}, env);
        report_tools::check_json_lines("stream", json.out);
        assert_eq(
            report_tools::jq(
                "results", json.out,
                {"-r",
                 "select(.type == \"test\" and .event != \"started\") | "
                 "[.name, .event, .tries // 1, (if has(\"flaky\") then .flaky else \"-\" end)] | "
                 "map(tostring) | join(\"|\")"}),
            std::string("always_fails|failed|3|false\nflaky_once|ok|2|true\n"
                        "own_retries_flaky|ok|2|true\npasses|ok|1|-\n"));

        const ProcessResult junit = run_fixture({"--format", "junit"}, env);
        report_tools::check_junit_schema("report.xml", junit.out);
        check_contains(junit.out,
                       "<testcase classname=\"(top level)\" name=\"flaky_once\" time=\"0\">"
                       "<flakyFailure type=\"assert\"><system-out>");
        assert_eq(report_tools::xmllint("report.xml", junit.out,
                                        {"--xpath",
                                         "count(//testcase[@name=\"always_fails\"]/"
                                         "rerunFailure)"}),
                  std::string("2\n"));

        const test_support::TempDir dir;
        const std::string log = dir.path() + "/log.txt";
        (void)run_fixture({"--logfile", log}, env);
        assert_eq(test_support::read_file(log),
                  std::string("failed always_fails (failed 3 tries)\n"
                              "ok flaky_once (flaky: passed on try 2)\n"
                              "ok own_retries_flaky (flaky: passed on try 2)\nok passes\n"));
    }
}

// Isolated, a test that takes its child down on the first try runs again in
// a fresh child, and passes there as flaky; without retries it fails.
TEST_RUNNER_TEST(isolated_a_test_that_ended_its_child_runs_again_in_a_fresh_one) {
    const std::string crashes_once = FLAKY_CRASH_FIXTURE_PATH;
    const ProcessResult pretty =
        run_fixture({"--exact", "exits_on_first_try"},
                    {{"TEST_RETRIES", "1"}, {"TEST_ISOLATE", "1"}}, crashes_once);
    assert_eq(pretty.status, 0);
    check_contains(pretty.out, "test exits_on_first_try ... ok (flaky: passed on try 2)\n");

    const ProcessResult junit =
        run_fixture({"--format", "junit", "--exact", "exits_on_first_try"},
                    {{"TEST_RETRIES", "1"}, {"TEST_ISOLATE", "1"}}, crashes_once);
    assert_eq(junit.status, 0);
    report_tools::check_junit_schema("report.xml", junit.out);
    check_contains(junit.out, "<flakyFailure message=\"the test ended the process with status 9\"");

    const ProcessResult without = run_fixture({"--format", "json", "--exact", "exits_on_first_try"},
                                              {{"TEST_ISOLATE", "1"}}, crashes_once);
    assert_eq(without.status, 101);
    assert_eq(report_tools::jq("result", without.out,
                               {"-r",
                                "select(.type == \"test\" and .event == \"failed\") | "
                                "[.name, .message, .tries // 1] | map(tostring) | "
                                "join(\"|\")"}),
              std::string("exits_on_first_try|the test ended the process with status 9|1\n"));
}

// A death no handler in the child sees (SIGKILL, _exit) with one test
// running: that test is the one suspect, and it fails with the death, also
// when it passes on its next run, at any thread count and in every round of
// a repeated run. With retries it may pass, flaky, the death its failed try.
TEST_RUNNER_TEST(isolated_a_lone_suspect_of_a_death_fails_with_it) {
    const std::string crashes_once = FLAKY_CRASH_FIXTURE_PATH;
    struct Case {
        std::string test;
        std::string death;
    };
    const Case cases[] = {
        {"killed_on_first_try", "the test crashed: signal SIGKILL (killed)"},
        {"underscore_exits_0_on_first_try", "the test ended the process with status 0"},
        {"underscore_exits_3_on_first_try", "the test ended the process with status 3"},
    };
    const std::string results =
        "select(.type == \"test\" and .event != \"started\") | [.name, .event, .message // "
        "\"\", .tries // 1] | map(tostring) | join(\"|\")";
    for (const Case& c : cases) {
        for (const std::string threads : {"1", "2"}) {
            TEST_RUNNER_CONTEXT(c.test, ", threads ", threads);
            // With two threads the test runs alone: beside another that
            // might still be running at the death, it would be one of two
            // suspects.
            std::vector<std::string> args = {"--test-threads", threads,   "--format",
                                             "json",           "--exact", c.test};
            if (threads == "1") {
                args.emplace_back("z_passes");
            }
            const ProcessResult plain = run_fixture(args, {{"TEST_ISOLATE", "1"}}, crashes_once);
            TEST_RUNNER_CONTEXT("stdout:\n", plain.out, "stderr:\n", plain.err);
            assert_eq(plain.status, 101);
            const std::string got = report_tools::jq("plain", plain.out, {"-r", results});
            const std::string failed = c.test + "|failed|" + c.death + "|1\n";
            check_contains(got, failed);
            if (threads == "1") {
                check_contains(got, "z_passes|ok||1\n");
            }

            const ProcessResult repeated =
                run_fixture(args, {{"TEST_ISOLATE", "1"}, {"TEST_REPEAT", "3"}}, crashes_once);
            assert_eq(repeated.status, 101);
            check_contains(repeated.err, "round 1 of 3 failed\n");
            check_contains(report_tools::jq("repeated", repeated.out, {"-r", results}), failed);

            const ProcessResult retried =
                run_fixture(args, {{"TEST_ISOLATE", "1"}, {"TEST_RETRIES", "1"}}, crashes_once);
            assert_eq(retried.status, 0);
            check_contains(report_tools::jq("retried", retried.out, {"-r", results}),
                           c.test + "|ok||2\n");
            args[3] = "junit";
            const ProcessResult junit =
                run_fixture(args, {{"TEST_ISOLATE", "1"}, {"TEST_RETRIES", "1"}}, crashes_once);
            assert_eq(junit.status, 0);
            report_tools::check_junit_schema("report.xml", junit.out);
            check_contains(junit.out, "<flakyFailure message=\"" + c.death + "\"");
        }
    }
}

// Without retries a flaky test fails, and every report is as it always was.
TEST_RUNNER_TEST(without_retries_a_flaky_test_fails) {
    for (const std::optional<std::string>& retries :
         {std::optional<std::string>(), std::optional<std::string>("0")}) {
        const ProcessResult result =
            run_fixture({"--exact", "flaky_once"}, {{"TEST_RETRIES", retries}});
        assert_eq(result.status, 101);
        check_contains(result.out, "test flaky_once ... FAILED\n");
        assert_true(result.out.find("flaky:") == std::string::npos, result.out);
    }
}

TEST_RUNNER_TEST(a_bad_retry_count_is_an_error) {
    for (const std::string_view value : {"x", "-1", "1001", "1.5"}) {
        TEST_RUNNER_CONTEXT("TEST_RETRIES=", value);
        const ProcessResult result =
            run_fixture({"--exact", "passes"}, {{"TEST_RETRIES", std::string(value)}});
        assert_eq(result.status, 101);
        assert_eq(result.err, "error: TEST_RETRIES is `" + std::string(value) +
                                  "`, should be a whole number from 0 to 1000.\n");
    }
}
