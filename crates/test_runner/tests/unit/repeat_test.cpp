// TEST_REPEAT from outside: the selection runs round after round until one
// fails, and the run says which. The console formats show every round; a
// report a program reads stays one document, of the failing (or last) round.

#include <string>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;

// Each run starts the fixture's run count afresh.
ProcessResult run_fixture(const std::vector<std::string>& args,
                          std::map<std::string, std::optional<std::string>> env) {
    // The directory has to outlive the child process. It does, because run_process is called in
    // the return statement, before dir is destroyed.
    const test_support::TempDir dir;
    // These entries are assigned last, so they win over the same names passed by a caller. The map
    // is a copy, which lets one env serve several runs.
    env["TEST_TMPDIR"] = dir.path();
    env["TEST_ALLOW_UNSTABLE"] = "1";
    // One thread makes the tests run in a fixed order, which the exact outputs compared below
    // depend on.
    std::vector<std::string> all = {"--test-threads", "1"};
    all.insert(all.end(), args.begin(), args.end());
    return test_support::run_process(REPEAT_FIXTURE_PATH, all, test_support::with_env(env));
}

// Counts matches that do not overlap, as each search resumes after the whole previous match: "aa"
// is found once in "aaa". The part must not be empty, or the search would stay in place and never
// end.
std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Both the console and the JSON expectations hold this text. It ends in a newline of its own,
// which the strings appended after it count on.
constexpr std::string_view backtrace_note =
    "note: for a backtrace, run the test alone under a debugger and stop where the failure is "
    "thrown (gdb: `catch throw`, then `bt`)\n";

const std::string passing_round =
    "\nrunning 2 tests\n..\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 "
    "filtered out; finished in N.NNs\n\n";

}  // namespace

TEST_RUNNER_TEST(the_console_shows_each_round_until_one_fails) {
    const ProcessResult all_pass =
        run_fixture({"--format", "terse"}, {{"TEST_REPEAT", "3"}, {"FAIL_IN_ROUND", std::nullopt}});
    assert_eq(all_pass.status, 0);
    assert_eq(test_support::normalize_durations(all_pass.out),
              "round 1 of 3\n" + passing_round + "round 2 of 3\n" + passing_round +
                  "round 3 of 3\n" + passing_round + "all 3 rounds passed\n");
    assert_eq(all_pass.err, std::string());

    // The whole of stdout is compared, so this also shows that rounds 3 to 5 never start. The
    // failure does not cut its own round short: the other test still runs and prints its dot,
    // giving 1 passed and 1 failed.
    const ProcessResult second =
        run_fixture({"--format", "terse"}, {{"TEST_REPEAT", "5"}, {"FAIL_IN_ROUND", "2"}});
    assert_eq(second.status, 101);
    assert_eq(test_support::normalize_durations(second.out),
              test_support::as_printed(
                  "round 1 of 5\n" + passing_round +
                  "round 2 of 5\n\nrunning 2 tests\nfails_in_one_round --- FAILED\n.\nfailures:\n\n"
                  "---- fails_in_one_round stdout ----\nrun 2\n\nthread 'fails_in_one_round' (2) "
                  "failed at crates/test_runner/tests/repeat_fixture.cpp:28:22:\nfailed on run "
                  "2\n" +
                  std::string(backtrace_note) +
                  "\n\nfailures:\n    fails_in_one_round\n\ntest result: FAILED. 1 passed; 1 "
                  "failed; 0 ignored; 0 measured; 0 filtered out; finished in N.NNs\n\nround 2 "
                  "of 5 failed\n"));
    // The console formats put the round lines on stdout, so stderr stays empty even when a round
    // fails.
    assert_eq(second.err, std::string());
}

// The crash ends the process in its round, which the run still names, after
// that round's reports.
TEST_RUNNER_TEST(a_round_a_crash_ends_is_named_as_failed) {
    for (const std::string_view isolate : {"0", "1"}) {
        TEST_RUNNER_CONTEXT("isolated ", isolate);
        const std::map<std::string, std::optional<std::string>> env = {
            {"TEST_REPEAT", "5"}, {"CRASH_IN_ROUND", "3"}, {"TEST_ISOLATE", std::string(isolate)}};
#if defined(_WIN32)
        constexpr int aborted = 3;  // how the C runtime's abort ends a process
#else
        constexpr int aborted = 128 + 6;  // SIGABRT
#endif
        // An isolated test aborts in its own process, and the runner lives on to report an
        // ordinary failure. Otherwise the abort ends the runner itself, with 134 where signals
        // exist.
        const int status = isolate == "1" ? 101 : aborted;  // the child's abort, or ours
        const ProcessResult terse = run_fixture({"--format", "terse"}, env);
        TEST_RUNNER_CONTEXT("stdout:\n", terse.out, "\nstderr:\n", terse.err);
        assert_eq(terse.status, status);
        // The newline in the pattern matters: it matches the line that opens the round but not the
        // closing "round 3 of 5 failed".
        assert_eq(count_of(terse.out, "round 3 of 5\n"), std::size_t{1});
        // fails_in_one_round comes first: in one process, passes is not run.
        const std::string tail =
            test_support::normalize_durations(terse.out.substr(terse.out.rfind("\ntest result: ")));
        // Rounds 1 and 2 print summaries too, so the tail is cut at the last one. Both variants
        // account for two tests: without isolation, the one the crash kept from running is counted
        // as ignored.
        assert_eq(tail, "\ntest result: FAILED. " +
                            std::string(isolate == "1" ? "1 passed; 1 failed; 0 ignored"
                                                       : "0 passed; 1 failed; 1 ignored") +
                            "; 0 measured; 0 filtered out; finished in N.NNs\n\nround 3 of 5 "
                            "failed\n");

        const ProcessResult json = run_fixture({"-U", "unstable-options", "--format", "json"}, env);
        assert_eq(json.status, status);
        // Only the end of stderr is checked here, which leaves room for anything the crash itself
        // prints before the round line.
        assert_eq(json.err.ends_with("round 3 of 5 failed\n"), true);
        report_tools::check_json_lines("stream", json.out);
        // The suite gets its closing event exactly once, even when the crash takes the runner down
        // with it.
        assert_eq(count_of(json.out, "\"type\": \"suite\", \"event\": \"failed\""), std::size_t{1});
    }
}

TEST_RUNNER_TEST(a_machine_read_report_holds_only_the_round_that_failed) {
    for (const std::string_view isolate : {"0", "1"}) {
        TEST_RUNNER_CONTEXT("TEST_ISOLATE=", isolate);
        const std::map<std::string, std::optional<std::string>> env = {
            {"TEST_REPEAT", "4"}, {"FAIL_IN_ROUND", "3"}, {"TEST_ISOLATE", std::string(isolate)}};
        const ProcessResult json = run_fixture({"-U", "unstable-options", "--format", "json"}, env);
        assert_eq(json.status, 101);
        // For a report read by a program the round line moves to stderr, so that stdout holds
        // nothing but the document.
        assert_eq(json.err, std::string("round 3 of 4 failed\n"));
        report_tools::check_json_lines("stream", json.out);
        // Each event except the started ones becomes type|name|event|message|stdout, with missing
        // fields left empty, so a passing test reads "test|passes|ok||". Events of rounds 1 and 2
        // would add lines and break the equality. After the backtrace note come two newlines: the
        // note's own and the one jq prints after each result.
        assert_eq(report_tools::jq("events", json.out,
                                   {"-r",
                                    "select(.event != \"started\") | [.type, .name // \"\", "
                                    ".event, .message // \"\", .stdout // \"\"] | join(\"|\")"}),
                  "test|fails_in_one_round|failed||run 3\n\nthread 'fails_in_one_round' (2) "
                  "failed at crates/test_runner/tests/repeat_fixture.cpp:28:22:\nfailed on run "
                  "3\n" +
                      std::string(backtrace_note) + "\ntest|passes|ok||\nsuite||failed||\n");

        const ProcessResult junit =
            run_fixture({"-U", "unstable-options", "--format", "junit"}, env);
        assert_eq(junit.status, 101);
        assert_eq(junit.err, std::string("round 3 of 4 failed\n"));
        report_tools::check_junit_schema("report.xml", junit.out);
        // A second round in the output would bring a second root element, and the failure text
        // must come from run 3 alone.
        assert_eq(count_of(junit.out, "<testsuites>"), std::size_t{1});
        assert_eq(count_of(junit.out, "<failure "), std::size_t{1});
        assert_eq(count_of(junit.out, "failed on run 3"), std::size_t{1});
    }
    // Every round passing: the last one is the report.
    const ProcessResult json = run_fixture({"-U", "unstable-options", "--format", "json"},
                                           {{"TEST_REPEAT", "2"}, {"FAIL_IN_ROUND", std::nullopt}});
    assert_eq(json.status, 0);
    assert_eq(json.err, std::string("all 2 rounds passed\n"));
    // Two rounds ran, yet a single line comes back, so only one round's event is in the report.
    // The fallback text appears because the event of a passing test carries no stdout field.
    assert_eq(report_tools::jq("runs", json.out,
                               {"-r",
                                "select(.name == \"fails_in_one_round\" and .event == "
                                "\"ok\") | .stdout // \"(shown only on failure)\""}),
              std::string("(shown only on failure)\n"));
    assert_eq(report_tools::jq("suites", json.out, {"-r", "select(.type == \"suite\") | .event"}),
              std::string("started\nok\n"));
}

TEST_RUNNER_TEST(a_bad_round_count_stops_a_run_but_not_a_listing) {
    // 0 and 1000001 lie just outside the accepted range of 1 to 1000000; the others are negative,
    // fractional or not a number.
    for (const std::string_view value : {"0", "-1", "1.5", "ten", "1000001"}) {
        TEST_RUNNER_CONTEXT("TEST_REPEAT=", value);
        const ProcessResult run = run_fixture({}, {{"TEST_REPEAT", std::string(value)}});
        assert_eq(run.status, 101);
        // Empty stdout shows the value is refused before any round is announced.
        assert_eq(run.out, std::string());
        assert_eq(run.err, "error: TEST_REPEAT is `" + std::string(value) +
                               "`, should be a whole number from 1 to 1000000.\n");
        // The same bad value does no harm here, since a listing runs no rounds.
        const ProcessResult list = run_fixture({"--list"}, {{"TEST_REPEAT", std::string(value)}});
        assert_eq(list.status, 0);
        assert_eq(list.out, std::string("fails_in_one_round: test\npasses: test\n\n2 tests, 0 "
                                        "benchmarks\n"));
    }
}
