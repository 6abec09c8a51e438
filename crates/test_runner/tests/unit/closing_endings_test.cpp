// Endings that meet a console in trouble, run from outside: an interruption
// while the run's main thread waits on a console pipe read late, a crash
// whose closing finds the console closed, and an ending that lands while
// the run writes its closing reports. The console's trouble never keeps the
// report files (JUnit, log) from closing whole, an ending during the
// closing waits for it, and the process never ends with status 0.

#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;
using Env = std::map<std::string, std::optional<std::string>>;

const std::string fixture = ENDINGS_FIXTURE_PATH;

std::size_t count_of(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Valid by the schema, one test case for each of `tests`.
void check_junit(const std::string& document, const std::vector<std::string>& tests) {
    report_tools::check_junit_schema("report.xml", document);
    assert_eq(count_of(document, "<testcase "), tests.size());
    for (const std::string& test : tests) {
        assert_true(count_of(document, "name=\"" + test + "\" time=") == 1,
                    "no single testcase for " + test + " in:\n" + document);
    }
}

// One line for each of `tests`.
void check_log(const std::string& log, const std::vector<std::string>& tests) {
    assert_eq(count_of(log, "\n"), tests.size());
    for (const std::string& test : tests) {
        assert_true(count_of(log, " " + test + "\n") == 1, "no single line for " + test);
    }
}

void skip_on_windows() {
#if defined(_WIN32)
    test_runner::skip("needs a POSIX shell's pipes and signals");
#endif
}

// The fixture run on `tests` in `format` at `threads`, isolated or not, its
// JUnit file at `xml`.
ProcessResult run_in(const std::vector<std::string>& tests, const std::string& format,
                     const std::string& threads, bool isolate, const std::string& xml,
                     std::chrono::seconds deadline) {
    std::vector<std::string> args = {"--test-threads", threads, "-U",     "unstable-options",
                                     "--format",       format,  "--exact"};
    args.insert(args.end(), tests.begin(), tests.end());
    return test_support::run_process(
        fixture, args,
        test_support::with_env(
            {{"TEST_ALLOW_UNSTABLE", "1"},
             {"XML_OUTPUT_FILE", xml},
             {"TEST_ISOLATE", isolate ? std::optional<std::string>("1") : std::nullopt}}),
        deadline);
}

}  // namespace

TEST_RUNNER_TEST(an_interruption_while_the_console_pipe_is_full_closes_every_report) {
    skip_on_windows();
    const std::vector<std::string> tests = {"a_passes", "full_pipe_a_prints_a_megabyte_then_fails",
                                            "full_pipe_b_asks_to_be_terminated", "z_passes"};
    for (const bool isolate : {false, true}) {
        for (const std::string threads : {"1", "2"}) {
            TEST_RUNNER_CONTEXT("threads ", threads, isolate ? ", isolated" : "");
            const test_support::TempDir dir;
            const std::string xml = dir.path() + "/report.xml";
            const std::string log = dir.path() + "/log.txt";
            const std::string status = dir.path() + "/status";
            // The console is read a second late: the megabyte of the failing
            // test's result waits in the pipe when the request comes.
            std::vector<std::string> args = {
                "-c",
                "{ \"$0\" \"$@\"; echo $? > \"$STATUS\"; } | { sleep 1; cat; }",
                fixture,
                "--test-threads",
                threads,
                "-U",
                "unstable-options",
                "--format",
                "json",
                "--logfile",
                log,
                "--exact"};
            args.insert(args.end(), tests.begin(), tests.end());
            Env env = {{"TEST_ALLOW_UNSTABLE", "1"}, {"XML_OUTPUT_FILE", xml}, {"STATUS", status}};
            if (isolate) {
                env["TEST_ISOLATE"] = "1";
                env["ENDINGS_IN_CHILD"] = "1";
            } else {
                env["TEST_ISOLATE"] = std::nullopt;
            }
            const ProcessResult result = test_support::run_process(
                "/bin/sh", args, test_support::with_env(env), std::chrono::seconds(30));
            TEST_RUNNER_CONTEXT("stderr:\n", result.err);
            assert_eq(test_support::read_file(status), std::string("143\n"));
            report_tools::check_json_lines("stream", result.out);
            std::string names;
            for (const std::string& test : tests) {
                names += test + "\n";
            }
            assert_eq(report_tools::jq("names", result.out,
                                       {"-rs",
                                        "map(select(.type == \"test\" and .event != \"started\")) "
                                        "| sort_by(.name) | .[] | .name"}),
                      names);
            // Isolated, the parent may not have read that the test started
            // (the child's word of it waits behind the megabyte): then it
            // is not run.
            assert_eq(report_tools::jq("interrupted", result.out,
                                       {"-r",
                                        "select(.name == \"full_pipe_b_asks_to_be_terminated\" "
                                        "and .event != \"started\") | .message | "
                                        "ltrimstr(\"not run: the run was \")"}),
                      std::string("interrupted: signal SIGTERM (terminated)\n"));
            check_junit(test_support::read_file(xml), tests);
            check_log(test_support::read_file(log), tests);
        }
    }
}

TEST_RUNNER_TEST(a_crash_that_finds_the_console_closed_still_closes_the_report_files) {
    skip_on_windows();
    const std::vector<std::string> tests = {"a_passes", "closes_stdout_then_aborts", "z_passes"};
    for (const std::string threads : {"1", "2"}) {
        TEST_RUNNER_CONTEXT("threads ", threads);
        const test_support::TempDir dir;
        const std::string xml = dir.path() + "/report.xml";
        const std::string log = dir.path() + "/log.txt";
        std::vector<std::string> args = {"--test-threads", threads, "--logfile", log, "--exact"};
        args.insert(args.end(), tests.begin(), tests.end());
        const ProcessResult result = test_support::run_process(
            fixture, args, test_support::with_env({{"XML_OUTPUT_FILE", xml}}),
            std::chrono::seconds(30));
        TEST_RUNNER_CONTEXT("stdout:\n", result.out, "\nstderr:\n", result.err);
        const std::string file = test_support::read_file(xml);
        check_junit(file, tests);
        check_log(test_support::read_file(log), tests);
        // The next test may start before the line of the one before is
        // written (one thread chains them), so the main thread can meet the
        // closed console before the abort: then the run ends with its io
        // error, the crash waits for the closing, and the files are whole
        // all the same.
        if (result.status == 101) {
            TEST_RUNNER_ASSERT(result.err.find("io error") != std::string::npos);
            continue;
        }
        assert_eq(result.status, 128 + 6);  // SIGABRT
        assert_eq(count_of(file, "<failure message=\"the test crashed: signal SIGABRT (abort)\""),
                  std::size_t{1});
    }
}

TEST_RUNNER_TEST(an_ending_while_the_reports_close_waits_for_them) {
    skip_on_windows();
    const std::vector<std::string> tests = {"full_pipe_a_prints_a_megabyte_then_fails",
                                            "leaves_a_thread_that_ends_the_process"};
    struct Case {
        std::string format;
        bool isolate;
    };
    const Case cases[] = {{"pretty", false}, {"junit", false}, {"pretty", true}};
    for (const std::string late : {"exit_0", "abort", "terminate"}) {
        for (const Case& c : cases) {
            for (const std::string threads : {"1", "2"}) {
                TEST_RUNNER_CONTEXT(late, ", ", c.format, ", threads ", threads,
                                    c.isolate ? ", isolated" : "");
                const test_support::TempDir dir;
                const std::string xml = dir.path() + "/report.xml";
                const std::string status = dir.path() + "/status";
                // Half a second late: the closing reports, a megabyte, wait
                // in the pipe when the ending comes.
                std::vector<std::string> args = {
                    "-c",
                    "{ \"$0\" \"$@\"; echo $? > \"$STATUS\"; } | { sleep 0.5; cat; }",
                    fixture,
                    "--test-threads",
                    threads,
                    "-U",
                    "unstable-options",
                    "--format",
                    c.format,
                    "--exact"};
                args.insert(args.end(), tests.begin(), tests.end());
                const Env env = {
                    {"TEST_ALLOW_UNSTABLE", "1"},
                    {"XML_OUTPUT_FILE", xml},
                    {"STATUS", status},
                    {"ENDINGS_LATE", late},
                    {"TEST_ISOLATE", c.isolate ? std::optional<std::string>("1") : std::nullopt}};
                const ProcessResult result = test_support::run_process(
                    "/bin/sh", args, test_support::with_env(env), std::chrono::seconds(30));
                TEST_RUNNER_CONTEXT("stderr:\n", result.err);
                // The failure status, or the signal's should the ending
                // have come before the closing (a loaded machine).
                const std::string ended = test_support::read_file(status);
                assert_true(ended == "101\n" || (late == "abort" && ended == "134\n") ||
                                (late == "terminate" && ended == "143\n"),
                            "ended with status " + ended);
                check_junit(test_support::read_file(xml), tests);
                if (c.format == "junit") {
                    check_junit(result.out, tests);
                    continue;
                }
                for (const std::string& test : tests) {
                    assert_eq(count_of(result.out, "\ntest " + test + " ... "), std::size_t{1});
                }
                const std::string out = test_support::normalize_durations(result.out);
                const std::string summary = "\n\nfailures:\n    " + tests[0] +
                                            "\n\ntest result: FAILED. 1 passed; 1 failed; 0 "
                                            "ignored; 0 measured; ";
                assert_eq(count_of(out, summary), std::size_t{1});
                assert_true(out.ends_with(" filtered out; finished in N.NNs\n\n"),
                            "no whole summary at the end of:\n" + out.substr(out.size() - 300));
            }
        }
    }
}

// The first exit ends the run, with its status in the reports; the second
// waits for them: the process ends with the run's failure status.
TEST_RUNNER_TEST(two_exits_at_once_end_the_run_once) {
    skip_on_windows();
    const std::vector<std::string> tests = {"a_passes", "two_threads_exit_at_once", "z_passes"};
    for (int round = 0; round < 5; ++round) {
        for (const bool isolate : {false, true}) {
            for (const std::string threads : {"1", "2"}) {
                for (const std::string format : {"pretty", "json", "junit"}) {
                    TEST_RUNNER_CONTEXT(format, ", threads ", threads, isolate ? ", isolated" : "");
                    const test_support::TempDir dir;
                    const std::string xml = dir.path() + "/report.xml";
                    const ProcessResult result =
                        run_in(tests, format, threads, isolate, xml, std::chrono::seconds(30));
                    TEST_RUNNER_CONTEXT("stdout:\n", result.out, "\nstderr:\n", result.err);
                    assert_eq(result.status, 101);
                    const std::string file = test_support::read_file(xml);
                    check_junit(file, tests);
                    assert_eq(count_of(file,
                                       "<failure message=\"the test ended the process with "
                                       "status "),
                              std::size_t{1});
                    if (format == "json") {
                        report_tools::check_json_lines("stream", result.out);
                        assert_eq(count_of(result.out,
                                           "\"type\": \"suite\", \"event\": "
                                           "\"failed\""),
                                  std::size_t{1});
                    } else if (format == "junit") {
                        check_junit(result.out, tests);
                    } else {
                        assert_eq(count_of(result.out, "\ntest result: FAILED. "), std::size_t{1});
                    }
                }
            }
        }
    }
}

// A test's forked child that ends with exit writes none of the lines the
// parent's reports held at the fork, and starts its threads without waiting
// on locks the parent's other threads held then.
TEST_RUNNER_TEST(a_forked_child_leaves_the_parents_reports_alone) {
    skip_on_windows();
    if (test_support::sanitized) {
        // The sanitizers' own allocator lock may be held at the fork by the
        // parent's other threads, and a child that starts a thread waits on
        // it for ever: theirs to fix, not the runner's.
        test_runner::skip("a sanitizer's allocator is not fork-safe under threads");
    }
    const std::vector<std::string> tests = {"a_passes", "forks_children_that_exit",
                                            "handles_its_own_sigusr2", "z_passes"};
    for (const bool isolate : {false, true}) {
        for (const std::string threads : {"1", "2"}) {
            for (const std::string format : {"pretty", "json", "junit"}) {
                TEST_RUNNER_CONTEXT(format, ", threads ", threads, isolate ? ", isolated" : "");
                const test_support::TempDir dir;
                const std::string xml = dir.path() + "/report.xml";
                const ProcessResult result =
                    run_in(tests, format, threads, isolate, xml, std::chrono::seconds(60));
                TEST_RUNNER_CONTEXT("stdout:\n", result.out, "\nstderr:\n", result.err);
                assert_eq(result.status, 0);
                check_junit(test_support::read_file(xml), tests);
                if (format == "json") {
                    report_tools::check_json_lines("stream", result.out);
                    for (const std::string& test : tests) {
                        assert_eq(count_of(result.out, "\"name\": \"" + test + "\""),
                                  std::size_t{2});  // started, ok
                    }
                } else if (format == "junit") {
                    check_junit(result.out, tests);
                } else {
                    for (const std::string& test : tests) {
                        assert_eq(count_of(result.out, "test " + test + " ... ok\n"),
                                  std::size_t{1});
                    }
                }
            }
        }
    }
}
