// The console contract as a user sees it: the fixture executable run with
// arguments and environment, whole outputs compared with expected texts
// (durations normalised).

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/table.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::check_golden;
using test_support::normalize_durations;
using test_support::ProcessOptions;
using test_support::read_file;
using test_support::run_process;
using test_support::TempDir;
using test_support::with_env;

const std::string fixture = RUNNER_FIXTURE_PATH;

ProcessOptions unstable(std::map<std::string, std::optional<std::string>> env = {}) {
    env["TEST_ALLOW_UNSTABLE"] = "1";
    return with_env(std::move(env));
}

// One approval case: a run with one thread whose stdout, stderr and status
// are all fixed.
struct Approval {
    std::string_view golden;
    const std::string* executable;
    std::vector<std::string> args;
    ProcessOptions options;
    int status;
};

void check_approval(const Approval& c) {
    std::vector<std::string> args{"--test-threads", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = run_process(*c.executable, args, c.options);
    check_golden(c.golden, normalize_durations(result.out));
    assert_eq(result.err, std::string());
    assert_eq(result.status, c.status);
}

void fixture_pretty() {
    check_approval({"console_fixture_pretty.txt", &fixture, {}, {}, 101});
}

void fixture_terse() {
    check_approval({"console_fixture_terse.txt", &fixture, {"-q"}, {}, 101});
}

void fixture_show_output() {
    check_approval({"console_fixture_show_output.txt", &fixture, {"--show-output"}, {}, 101});
}

void fixture_terse_show_output() {
    check_approval({"console_fixture_terse_show_output.txt",
                    &fixture,
                    {"--format", "terse", "--show-output"},
                    {},
                    101});
}

void report_time_colours() {
    // sleeps_300ms takes at least 300 ms: above a 250 ms warn time, and
    // above a 200 ms critical time.
    const std::vector<std::string> args{"-U",      "unstable-options", "--report-time",
                                        "--color", "always",           "slow"};
    check_approval({"console_report_time_warn.txt", &fixture, args,
                    unstable({{"TERM", "xterm"}, {"TEST_TIME_INTEGRATION", "250,100000"}}), 0});
    check_approval({"console_report_time_critical.txt", &fixture, args,
                    unstable({{"TERM", "xterm"}, {"TEST_TIME_INTEGRATION", "100,200"}}), 0});
    // The terse format never shows times.
    check_approval({"console_report_time_terse.txt",
                    &fixture,
                    {"-U", "unstable-options", "--report-time", "-q", "slow"},
                    unstable(),
                    0});
}

void ensure_time_fails_slow_test() {
    check_approval({"console_ensure_time.txt",
                    &fixture,
                    {"-U", "unstable-options", "--ensure-time", "slow"},
                    unstable({{"TEST_TIME_INTEGRATION", "100,200"}}),
                    101});
    check_approval({"console_ensure_time_terse.txt",
                    &fixture,
                    {"-U", "unstable-options", "--ensure-time", "-q", "slow"},
                    unstable({{"TEST_TIME_INTEGRATION", "100,200"}}),
                    101});
}

void single_ignored_test() {
    check_approval(
        {"console_single_ignored_terse.txt", &fixture, {"-q", "ignored::with_message"}, {}, 0});
    check_approval(
        {"console_single_ignored_pretty.txt", &fixture, {"ignored::with_message"}, {}, 0});
}

void fail_fast_stops_at_first_failure() {
    check_approval({"console_fail_fast.txt",
                    &fixture,
                    {"-U", "unstable-options", "--fail-fast"},
                    unstable(),
                    101});
}

// Whatever the format and thread count, a run --fail-fast ended prints the
// plain summary: the tests that did not run are neither listed nor counted.
void fail_fast_prints_the_plain_summary() {
    for (const char* threads : {"1", "2"}) {
        for (const char* format : {"pretty", "terse"}) {
            TEST_RUNNER_CONTEXT(format, " at ", threads, " threads");
            // The second test sleeps 300 ms: it is still running, or never
            // started, when the first fails.
            const auto result = run_process(
                fixture,
                {"--test-threads", threads, "--format", format, "-U", "unstable-options",
                 "--fail-fast", "--exact", "failing::assert_eq_mismatch", "slow::sleeps_300ms"},
                unstable());
            const std::string out = normalize_durations(result.out);
            TEST_RUNNER_CONTEXT("stdout:\n", out);
            assert_true(out.ends_with("\nfailures:\n    failing::assert_eq_mismatch\n\ntest "
                                      "result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
                                      "12 filtered out; finished in N.NNs\n\n"),
                        "the summary follows the failures");
            assert_true(out.find("not run") == std::string::npos, "nothing is listed as not run");
            assert_eq(result.err, std::string());
            assert_eq(result.status, 101);
        }
    }
}

void no_capture_passes_output_through() {
    const auto result = run_process(fixture, {"--test-threads", "1", "--no-capture", "capture::"});
    check_golden("console_no_capture.txt", normalize_durations(result.out));
    assert_eq(result.err, std::string("line two\n"));
    assert_eq(result.status, 0);
    // TEST_NOCAPTURE does the same; "0" does not.
    const auto by_env = run_process(fixture, {"--test-threads", "1", "capture::"},
                                    with_env({{"TEST_NOCAPTURE", "1"}}));
    assert_eq(normalize_durations(by_env.out), normalize_durations(result.out));
    const auto zero = run_process(fixture, {"--test-threads", "1", "capture::"},
                                  with_env({{"TEST_NOCAPTURE", "0"}}));
    assert_eq(zero.err, std::string());
}

void log_file_has_a_line_per_result() {
    const TempDir dir;
    const std::string path = dir.path() + "/run.log";
    const auto result = run_process(fixture, {"--test-threads", "1", "--logfile", path});
    assert_eq(result.status, 101);
    check_golden("console_logfile_stdout.txt", normalize_durations(result.out));
    check_golden("console_logfile.txt", read_file(path));
    // With time options each line carries the time.
    const auto timed = run_process(fixture,
                                   {"--test-threads", "1", "-U", "unstable-options",
                                    "--report-time", "--logfile", path, "slow"},
                                   unstable());
    assert_eq(timed.status, 0);
    check_golden("console_logfile_timed.txt", normalize_durations(read_file(path)));
}

std::vector<std::string> sorted_lines(const std::string& text) {
    // Thread numbers depend on start order, which more threads do not fix.
    const std::string normal = std::regex_replace(
        normalize_durations(text), std::regex(R"(' \([0-9]+\) failed)"), "' (N) failed");
    std::vector<std::string> lines;
    std::istringstream in(normal);
    for (std::string line; std::getline(in, line);) {
        // The hint follows whichever report came first, which may be the
        // report of a should-fail test that passed and is not shown.
        if (!line.starts_with("note: for a backtrace")) {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

void many_threads_give_the_same_lines() {
    // With more threads the result lines arrive in completion order, each
    // with its name; the failure blocks keep completion order too, so
    // compare the lines as sets.
    const auto one = run_process(fixture, {"--test-threads", "1"});
    const auto many = run_process(fixture, {"--test-threads", "8"});
    assert_eq(many.status, 101);
    const auto expected = sorted_lines(one.out);
    const auto actual = sorted_lines(many.out);
    assert_eq(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        assert_eq(actual[i], expected[i]);
    }
}

void fail_fast_does_not_wait_for_running_tests() {
    // slow::over_a_minute sleeps 61 s; the first failure must end the run
    // without waiting for it, and the process must exit cleanly.
    // A runner that waited would take over 61 s: it is stopped at 30 s.
    const auto result = run_process(
        fixture,
        {"-U", "unstable-options", "--fail-fast", "--include-ignored", "--test-threads", "16"},
        unstable(), std::chrono::seconds(30));
    assert_true(!result.deadline_passed, "the run ended without waiting for the 61 s test");
    assert_eq(result.status, 101);
    assert_true(result.out.find("\ntest result: FAILED.") != std::string::npos,
                "out contains the FAILED summary");
    assert_eq(result.err, std::string());
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(fixture_pretty),
    TEST_RUNNER_UNIT_TEST(fixture_terse),
    TEST_RUNNER_UNIT_TEST(fixture_show_output),
    TEST_RUNNER_UNIT_TEST(fixture_terse_show_output),
    TEST_RUNNER_UNIT_TEST(report_time_colours),
    TEST_RUNNER_UNIT_TEST(ensure_time_fails_slow_test),
    TEST_RUNNER_UNIT_TEST(single_ignored_test),
    TEST_RUNNER_UNIT_TEST(fail_fast_stops_at_first_failure),
    TEST_RUNNER_UNIT_TEST(fail_fast_prints_the_plain_summary),
    TEST_RUNNER_UNIT_TEST(no_capture_passes_output_through),
    TEST_RUNNER_UNIT_TEST(log_file_has_a_line_per_result),
    TEST_RUNNER_UNIT_TEST(many_threads_give_the_same_lines),
    TEST_RUNNER_UNIT_TEST(fail_fast_does_not_wait_for_running_tests),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
