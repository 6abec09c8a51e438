// Time limits, run from outside as a user would: a test that spins, sleeps
// or blocks on a lock for ever is stopped at its limit, in one process (the
// run ends around it, reports whole) and isolated (its child is killed and
// every other test's result is its own). A run never hangs past the limit.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;

const std::string fixture = HANG_FIXTURE_PATH;

// Far beyond the limits used here, far below forever.
constexpr std::chrono::seconds deadline{60};

ProcessResult run_fixture(std::vector<std::string> args,
                          std::map<std::string, std::optional<std::string>> env) {
    args.insert(args.begin(), {"-U", "unstable-options"});
    env["TEST_ALLOW_UNSTABLE"] = "1";
    env.emplace("TEST_ISOLATE", std::nullopt);
    const ProcessResult result =
        test_support::run_process(fixture, args, test_support::with_env(env), deadline);
    assert_true(!result.deadline_passed, "the run did not end:\n" + result.out + result.err);
    return result;
}

// name|event|message of every result, in the order reported.
std::string json_results(const std::string& stream) {
    report_tools::check_json_lines("stream", stream);
    return report_tools::jq("results", stream,
                            {"-r",
                             "select(.type == \"test\" and .event != \"started\") | "
                             "[.name, .event, .message // \"\"] | join(\"|\")"});
}

const std::vector<std::string> hung = {"hangs_spinning", "hangs_sleeping", "hangs_on_a_lock"};

}  // namespace

// In one process a thread cannot be stopped: the run fails the test, gives
// up the test it never started (not run), closes every report and ends with
// 101.
TEST_RUNNER_TEST(a_hung_test_ends_the_run_with_whole_reports) {
    for (const std::string& test : hung) {
        TEST_RUNNER_CONTEXT("test ", test);
        const std::vector<std::string> only = {"--test-threads", "1",  "--exact",
                                               "a_passes",       test, "z_passes"};
        const std::map<std::string, std::optional<std::string>> limit = {
            {"TEST_TIME_LIMIT", "0.5"}};

        std::vector<std::string> args = only;
        const ProcessResult pretty = run_fixture(args, limit);
        assert_eq(pretty.status, 101);
        assert_true(pretty.out.find("test a_passes ... ok\ntest " + test + " ... FAILED\n") !=
                        std::string::npos,
                    "console:\n" + pretty.out);
        assert_true(pretty.out.find("note: the test timed out after 0.5 s\n") != std::string::npos,
                    "console:\n" + pretty.out);
        const std::string not_run = "the run ended when '" + test + "' timed out after 0.5 s";
        assert_true(pretty.out.find("\nnot run (" + not_run +
                                    "):\n    z_passes\n\ntest result: "
                                    "FAILED. 1 passed; 1 failed; 1 ignored; ") != std::string::npos,
                    "console:\n" + pretty.out);

        args.insert(args.end(), {"--format", "json"});
        const ProcessResult json = run_fixture(args, limit);
        assert_eq(json.status, 101);
        assert_eq(json_results(json.out), "a_passes|ok|\n" + test +
                                              "|failed|the test timed out after 0.5 s\n"
                                              "z_passes|ignored|not run: " +
                                              not_run + "\n");

        args.back() = "junit";
        const ProcessResult junit = run_fixture(args, limit);
        assert_eq(junit.status, 101);
        report_tools::check_junit_schema("report.xml", junit.out);
        assert_true(junit.out.find("failures=\"1\" tests=\"3\" skipped=\"1\"") != std::string::npos,
                    "report:\n" + junit.out);
    }
}

// Isolated, the child running a hung test is killed; the tests beside it
// run again, and every result is the test's own, at any thread count.
TEST_RUNNER_TEST(isolated_hung_tests_fail_alone) {
    for (const std::string_view threads : {"1", "2", "8"}) {
        TEST_RUNNER_CONTEXT("threads ", threads);
        const ProcessResult json =
            run_fixture({"--test-threads", std::string(threads), "--format", "json"},
                        {{"TEST_TIME_LIMIT", "0.5"}, {"TEST_ISOLATE", "1"}});
        assert_eq(json.status, 101);
        const std::string sorted = report_tools::jq(
            "sorted", json.out,
            {"-rs",
             "map(select(.type == \"test\" and .event != \"started\") | [.name, .event, .message "
             "// \"\"] | join(\"|\")) | sort | .[]"});
        assert_eq(sorted, std::string("a_passes|ok|\n"
                                      "hangs_on_a_lock|failed|the test timed out after 0.5 s\n"
                                      "hangs_sleeping|failed|the test timed out after 0.5 s\n"
                                      "hangs_spinning|failed|the test timed out after 0.5 s\n"
                                      "own_limit_sleeps|failed|the test timed out after 0.3 s\n"
                                      "waits_for_a_process|failed|the test timed out after 0.5 s\n"
                                      "z_passes|ok|\n"));
        assert_eq(report_tools::jq("suite", json.out,
                                   {"-r",
                                    "select(.type == \"suite\" and .event != \"started\") | "
                                    "[.event, .passed, .failed] | map(tostring) | join(\" \")"}),
                  std::string("failed 2 5\n"));
    }
}

// A process a stopped test started ends with it, in one process and
// isolated: left running, it would hold the console's pipe open, and this
// run would wait for it past its deadline.
TEST_RUNNER_TEST(processes_a_stopped_test_started_end_with_it) {
    for (const std::optional<std::string>& isolate :
         {std::optional<std::string>(), std::optional<std::string>("1")}) {
        TEST_RUNNER_CONTEXT(isolate ? "isolated" : "in one process");
        for (const std::string_view threads : {"1", "2"}) {
            TEST_RUNNER_CONTEXT("threads ", threads);
            const ProcessResult result = test_support::run_process(
                fixture,
                {"-U", "unstable-options", "--test-threads", std::string(threads), "--format",
                 "json", "--exact", "waits_for_a_process", "a_passes"},
                test_support::with_env({{"TEST_ALLOW_UNSTABLE", "1"},
                                        {"TEST_ISOLATE", isolate},
                                        {"TEST_TIME_LIMIT", "0.5"}}),
                std::chrono::seconds(10));
            assert_true(!result.deadline_passed,
                        "the sleep outlived the run:\n" + result.out + result.err);
            assert_eq(result.status, 101);
            assert_true(
                json_results(result.out)
                        .find("waits_for_a_process|failed|the test timed out after 0.5 s\n") !=
                    std::string::npos,
                "stream:\n" + result.out);
        }
    }
}

// The declaration's own limit applies without the variable, and wins over it.
TEST_RUNNER_TEST(a_declared_limit_wins_over_the_variable) {
    for (const std::optional<std::string>& variable :
         {std::optional<std::string>(), std::optional<std::string>("30")}) {
        const ProcessResult result = run_fixture(
            {"--exact", "own_limit_sleeps", "--format", "json"}, {{"TEST_TIME_LIMIT", variable}});
        assert_eq(result.status, 101);
        assert_eq(json_results(result.out),
                  std::string("own_limit_sleeps|failed|the test timed out after 0.3 s\n"));
    }
}

// A bad value stops a run like a bad thread count; a listing runs nothing
// and ignores it.
TEST_RUNNER_TEST(a_bad_limit_is_an_error) {
    for (const std::string_view value :
         {"abc", "0", "-1", "1.", "1.2.3", "1e3", "0.0000000001", " 2"}) {
        TEST_RUNNER_CONTEXT("TEST_TIME_LIMIT=", value);
        const ProcessResult run =
            run_fixture({"--exact", "a_passes"}, {{"TEST_TIME_LIMIT", std::string(value)}});
        assert_eq(run.status, 101);
        assert_eq(run.out, std::string());
        assert_eq(run.err, "error: TEST_TIME_LIMIT is `" + std::string(value) +
                               "`, should be a positive number of seconds (such as 2.5).\n");
        const ProcessResult list = run_fixture({"--list", "--exact", "a_passes"},
                                               {{"TEST_TIME_LIMIT", std::string(value)}});
        assert_eq(list.status, 0);
    }
}
