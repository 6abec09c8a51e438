// What tests write, run from outside as a user would: every standard stream
// of a test and of the threads it starts lands in that test's own captured
// block in every format; bytes the runner cannot attribute (written straight
// to descriptor 1, or by a thread after its test ended) never break into a
// machine-read report but go to standard error; a test may fork and start
// processes of its own. All of it with and without isolation.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;

const std::string fixture = CAPTURE_FIXTURE_PATH;

// No run here may wait on anything: a hang fails instead of stalling.
constexpr std::chrono::seconds deadline{60};

std::string everything_from(const std::string& who) {
    return who + "cout\n" + who + "cerr\n" + who + "clog\n" + who + "printf 42\n" + who + "puts\n" +
           who + "c\n" + who + "fwrite\n" + who + "fprintf stderr\n";
}

const std::string every_stream_output =
    everything_from("test: ") + everything_from("child: ") + "grandchild: cout\n";

constexpr std::string_view raw_line = "raw bytes on descriptor 1\n";
constexpr std::string_view late_lines =
    "late line from a detached thread\nlate printf from a detached thread\n";

struct Mode {
    std::string_view name;
    bool isolated;
};
constexpr Mode modes[] = {{"in one process", false}, {"isolated", true}};

ProcessResult run_fixture(const Mode& mode, std::vector<std::string> args) {
    args.insert(args.begin(), {"--test-threads", "1", "-U", "unstable-options", "--show-output"});
    std::map<std::string, std::optional<std::string>> env{{"TEST_ALLOW_UNSTABLE", "1"}};
    env["TEST_ISOLATE"] = mode.isolated ? std::optional<std::string>("1") : std::nullopt;
    const ProcessResult result =
        test_support::run_process(fixture, args, test_support::with_env(env), deadline);
    assert_true(!result.deadline_passed, "the run did not end:\n" + result.out + result.err);
    return result;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

void check_contains(std::string_view what, std::string_view text, std::string_view part) {
    assert_true(contains(text, part), std::string(what) + " lacks:\n" + std::string(part) +
                                          "\n--- it is:\n" + std::string(text));
}

void check_lacks(std::string_view what, std::string_view text, std::string_view part) {
    assert_true(!contains(text, part), std::string(what) + " holds what it must not:\n" +
                                           std::string(part) + "\n--- it is:\n" +
                                           std::string(text));
}

const std::vector<std::string> stream_tests = {"--exact", "every_stream", "raw_fd_write",
                                               "detached_thread_outlives_its_test",
                                               "waits_for_the_late_output"};

}  // namespace

TEST_RUNNER_TEST(console_blocks_hold_each_tests_output) {
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        for (const std::string_view format : {"pretty", "terse"}) {
            TEST_RUNNER_CONTEXT("format ", format);
            std::vector<std::string> args = stream_tests;
            args.insert(args.begin(), {"--format", std::string(format)});
            const ProcessResult result = run_fixture(mode, args);
            assert_eq(result.status, 0);
            check_contains("stdout", result.out,
                           "---- every_stream stdout ----\n" + every_stream_output + "\n");
            check_contains("stdout", result.out,
                           "---- raw_fd_write stdout ----\nraw_fd_write's own line\n\n");
            check_contains("stdout", result.out,
                           "---- detached_thread_outlives_its_test stdout ----\nbefore the "
                           "detached thread\n\n");
            // On the console, bytes nobody can attribute stay on standard
            // output, outside every block.
            check_contains("stdout", result.out, raw_line);
            check_contains("stdout", result.out, late_lines);
            assert_eq(result.err, std::string());
        }
    }
}

TEST_RUNNER_TEST(json_stream_stays_whole_and_stray_bytes_go_to_stderr) {
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        std::vector<std::string> args = stream_tests;
        args.insert(args.begin(), {"--format", "json"});
        const ProcessResult result = run_fixture(mode, args);
        assert_eq(result.status, 0);
        report_tools::check_json_lines("stream", result.out);
        assert_eq(
            report_tools::jq("outputs", result.out,
                             {"-j",
                              "select(.type == \"test\" and .event == \"ok\") | .name, \"=\", "
                              ".stdout // \"\", \"|\""}),
            "detached_thread_outlives_its_test=before the detached thread\n|"
            "every_stream=" +
                every_stream_output + "|" +
                "raw_fd_write=raw_fd_write's own line\n|waits_for_the_late_output=|");
        check_lacks("stdout", result.out, raw_line);
        check_lacks("stdout", result.out, "late line");
        assert_eq(result.err, std::string(raw_line) + std::string(late_lines));
    }
}

TEST_RUNNER_TEST(junit_report_stays_whole_and_stray_bytes_go_to_stderr) {
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        std::vector<std::string> args = stream_tests;
        args.insert(args.begin(), {"--format", "junit"});
        const ProcessResult result = run_fixture(mode, args);
        assert_eq(result.status, 0);
        report_tools::check_junit_schema("report.xml", result.out);
        assert_eq(report_tools::xmllint(
                      "report.xml", result.out,
                      {"--xpath", "string(//testcase[@name=\"every_stream\"]/system-out)"}),
                  every_stream_output + "\n");  // xmllint ends what it prints with a line break
        check_lacks("stdout", result.out, raw_line);
        check_lacks("stdout", result.out, "late line");
        assert_eq(result.err, std::string(raw_line) + std::string(late_lines));
    }
}

// Bytes no test owns, printed before main (left in the C library's buffer)
// and by a thread after the run is over, go to standard error beside a
// report a program reads: standard output is the report's alone.
TEST_RUNNER_TEST(bytes_before_main_and_after_the_run_stay_out_of_the_report) {
    const std::string stray_fixture = STRAY_OUTPUT_FIXTURE_PATH;
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        for (const std::string_view threads : {"1", "2"}) {
            TEST_RUNNER_CONTEXT("threads ", threads);
            for (const std::string_view format : {"json", "junit"}) {
                TEST_RUNNER_CONTEXT("format ", format);
                std::map<std::string, std::optional<std::string>> env{{"TEST_ALLOW_UNSTABLE", "1"}};
                env["TEST_ISOLATE"] =
                    mode.isolated ? std::optional<std::string>("1") : std::nullopt;
                const ProcessResult result =
                    test_support::run_process(stray_fixture,
                                              {"--test-threads", std::string(threads), "-U",
                                               "unstable-options", "--format", std::string(format)},
                                              test_support::with_env(env), deadline);
                assert_true(!result.deadline_passed, "the run did not end");
                TEST_RUNNER_CONTEXT("stdout:\n", result.out, "\nstderr:\n", result.err);
                assert_eq(result.status, 0);
                if (format == "json") {
                    report_tools::check_json_lines("stream", result.out);
                } else {
                    report_tools::check_junit_schema("report.xml", result.out);
                }
                check_lacks("stdout", result.out, "before main");
                check_lacks("stdout", result.out, "after the run");
                check_contains("stderr", result.err, "printf before main\ncout before main\n");
                check_contains("stderr", result.err, "printf after the run\ncout after the run\n");
            }
        }
    }
}

// The forked child of a test is a process of its own: its abort and its
// exit reach the test's waitpid, and the run is none the wiser.
TEST_RUNNER_TEST(forks_and_processes_a_test_starts_behave_as_plain_processes) {
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        const ProcessResult result =
            run_fixture(mode, {"--exact", "fork_child_aborts", "fork_child_exits_3",
                               "subprocess_has_default_sigpipe", "runs_itself_isolated"});
        TEST_RUNNER_CONTEXT("stdout:\n", result.out, "\nstderr:\n", result.err);
        assert_eq(result.status, 0);
        check_contains("stdout", result.out,
                       "test result: ok. 4 passed; 0 failed; 0 ignored; 0 measured; ");
        check_contains("stdout", result.out, "the forked child's own output\n");
    }
}

// A test that crashes inside printf holds that stream's lock for good: the
// reports are written through streams of the runner's own, so they close
// whole at once, in the console and in the JUnit file.
TEST_RUNNER_TEST(a_crash_inside_printf_still_closes_every_report) {
    if (test_support::sanitized) {
        return;  // the sanitizer reports the bad access itself
    }
    for (const std::string_view format : {"pretty", "json"}) {
        TEST_RUNNER_CONTEXT("format ", format);
        const test_support::TempDir dir;
        const std::string xml = dir.path() + "/report.xml";
        const ProcessResult result = test_support::run_process(
            fixture,
            {"--test-threads", "1", "-U", "unstable-options", "--format", std::string(format),
             "--exact", "crashes_inside_printf"},
            test_support::with_env({{"TEST_ALLOW_UNSTABLE", "1"}, {"XML_OUTPUT_FILE", xml}}),
            std::chrono::seconds(10));
        assert_true(!result.deadline_passed, "the run stalled:\n" + result.out);
        assert_eq(result.status, 128 + 11);  // the crash's own signal, SIGSEGV
        check_contains("stdout", result.out, "crashed: signal SIGSEGV (segmentation fault)");
        check_contains("stdout", result.out,
                       format == "json" ? "{ \"type\": \"suite\", \"event\": \"failed\", "
                                          "\"passed\": 0, \"failed\": 1, "
                                        : "test result: FAILED. 0 passed; 1 failed; ");
        const std::string file = test_support::read_file(xml);
        report_tools::check_junit_schema("report.xml", file);
        check_contains("JUnit file", file, "failures=\"1\" tests=\"1\"");
    }
}
