// However a run ends, every selected test has exactly one result in every
// report, and the counts add up to the number announced: run from outside
// for each way a run can end early, at one and two threads, in one process
// and isolated, in the pretty, JSON and JUnit formats and the JUnit file.
// The tests a run gives up are "not run": ignored, with the reason. The
// one ending a user asks for, --fail-fast, is the exception: the console
// and JSON show only what ran, and JUnit alone lists the rest as skipped.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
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
using test_support::sanitized;
using Env = std::map<std::string, std::optional<std::string>>;
using Names = std::vector<std::string>;

struct Ending {
    std::string what;
    std::string fixture;
    Names tests;  // selected with --exact, in table order
    Names options;
    Env env;
    // A sanitizer reports the bad access and ends the process its own way.
    bool bad_access = false;
    // The console cannot be written: only the report files tell.
    bool console_lost = false;
    // In one process at one thread, the reason the last test is not run.
    std::string not_run;
    // The user asked for the ending: the console and JSON account only for
    // the tests that ran.
    bool asked = false;
};

const std::string crash_fixture = CRASH_FIXTURE_PATH;

Ending crash(std::string test, std::string not_run, bool bad_access = false) {
    return Ending{test,
                  crash_fixture,
                  {"a_passes", test, "threads::start_and_join", "z_passes"},
                  {},
                  {},
                  bad_access,
                  false,
                  std::move(not_run)};
}

#if !defined(_WIN32)
// A signal the crash fixture does not raise, from the endings fixture.
Ending other_signal(std::string test, std::string not_run) {
    return Ending{test,  ENDINGS_FIXTURE_PATH, {"a_passes", test, "z_passes"}, {}, {}, false,
                  false, std::move(not_run)};
}
#endif

const std::vector<Ending>& endings() {
    static const std::vector<Ending> all = {
        {"time limit",
         HANG_FIXTURE_PATH,
         {"a_passes", "hangs_sleeping", "z_passes"},
         {},
         {{"TEST_TIME_LIMIT", "0.5"}},
         false,
         false,
         "the run ended when 'hangs_sleeping' timed out after 0.5 s"},
        crash("crash::null_dereference",
              "the run ended when 'crash::null_dereference' crashed: signal SIGSEGV "
              "(segmentation fault)",
              true),
        crash("crash::abort", "the run ended when 'crash::abort' crashed: signal SIGABRT (abort)"),
        crash("crash::overflows_the_stack",
              "the run ended when 'crash::overflows_the_stack' crashed: signal SIGSEGV "
              "(segmentation fault)",
              true),
        crash("crash::terminate",
              "the run ended when 'crash::terminate' crashed: signal SIGABRT (abort)"),
        crash("exit::status_0",
              "the run ended when 'exit::status_0' ended the process with status 0"),
        crash("exit::quick_exit_4",
              "the run ended when 'exit::quick_exit_4' ended the process with status 4"),
        crash("signal::terminated", "the run was interrupted: signal SIGTERM (terminated)"),
        {"fail-fast",
         crash_fixture,
         {"a_passes", "fails::throws_non_exception", "threads::start_and_join", "z_passes"},
         {"--fail-fast"},
         {},
         false,
         false,
         "--fail-fast ended the run when 'fails::throws_non_exception' failed",
         true},
        {"closed console",
         REPORT_FILE_FIXTURE_PATH,
         {"closes_stdout", "z_passes"},
         {},
         {},
         false,
         true,
         "the run stopped when a report could not be written: Bad file descriptor"},
#if !defined(_WIN32)
        other_signal("raises_sigtrap",
                     "the run ended when 'raises_sigtrap' crashed: signal SIGTRAP (trace trap)"),
        other_signal("raises_sigusr1",
                     "the run ended when 'raises_sigusr1' crashed: signal SIGUSR1 "
                     "(user-defined signal 1)"),
        other_signal("sends_sigabrt_to_the_process",
                     "the run ended when a thread crashed: signal SIGABRT (abort)"),
#endif
    };
    return all;
}

struct Counts {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    [[nodiscard]] std::string text() const {
        return std::to_string(passed) + " passed, " + std::to_string(failed) + " failed, " +
               std::to_string(ignored) + " ignored";
    }
};

std::size_t count_of(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

std::size_t number_after(const std::string& text, std::string_view key) {
    const std::size_t at = text.find(key);
    assert_true(at != std::string::npos, "no `" + std::string(key) + "` in:\n" + text);
    return std::stoul(text.substr(at + key.size()));
}

// The pretty report: each selected test once, in a result line or in the
// list of tests not run; the summary's counts add up to those announced.
// When the user asked for the ending, each test at most once, and the
// counts add up to the result lines.
Counts check_pretty(const std::string& out, const Names& tests, bool asked = false) {
    std::map<std::string, int> seen;
    bool in_not_run = false;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("not run (")) {
            in_not_run = true;
        } else if (in_not_run && line.starts_with("    ")) {
            ++seen[line.substr(4)];
        } else if (line.empty()) {
            in_not_run = false;
        } else if (line.starts_with("test ") && line.find(" ... ") != std::string::npos &&
                   !line.ends_with(" ... ")) {
            // A result line; one that ends at the name was left for a test
            // whose result came later, on a line of its own.
            ++seen[line.substr(5, line.find(" ... ") - 5)];
        }
    }
    std::size_t results = 0;
    for (const std::string& test : tests) {
        TEST_RUNNER_CONTEXT("test ", test, " in:\n", out);
        if (asked) {
            assert_true(seen[test] <= 1, "at most one result");
        } else {
            assert_eq(seen[test], 1);
        }
        results += static_cast<std::size_t>(seen[test]);
    }
    assert_eq(number_after(out, "\nrunning "), tests.size());
    const std::string summary = out.substr(out.rfind("\ntest result: "));
    const Counts counts{number_after(summary, ". "), number_after(summary, "passed; "),
                        number_after(summary, "failed; ")};
    if (asked) {
        assert_true(out.find("not run") == std::string::npos, "no test is listed as not run");
        assert_eq(counts.ignored, std::size_t{0});
        assert_eq(counts.passed + counts.failed, results);
    } else {
        assert_eq(counts.passed + counts.failed + counts.ignored, tests.size());
    }
    return counts;
}

// The JSON stream: one result event per selected test, and suite counts
// that add up to the test count; when the user asked for the ending, at
// most one per test, and counts that add up to the events.
Counts check_json(const std::string& out, const Names& tests, bool asked = false) {
    report_tools::check_json_lines("stream", out);
    Names results;
    const std::string names = report_tools::jq(
        "names", out, {"-r", "select(.type == \"test\" and .event != \"started\") | .name"});
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\n', at);
        results.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    std::sort(results.begin(), results.end());
    Names expected = tests;
    std::sort(expected.begin(), expected.end());
    if (asked) {
        assert_true(
            std::adjacent_find(results.begin(), results.end()) == results.end() &&
                std::includes(expected.begin(), expected.end(), results.begin(), results.end()),
            "at most one result per selected test");
        expected = results;
    }
    assert_eq(results, expected);
    const std::string suite =
        report_tools::jq("suite", out,
                         {"-r",
                          "select(.type == \"suite\" and .event != \"started\") | \"\\(.passed) "
                          "\\(.failed) \\(.ignored)\""});
    std::istringstream fields(suite);
    Counts counts;
    fields >> counts.passed >> counts.failed >> counts.ignored;
    assert_eq(counts.passed + counts.failed + counts.ignored, expected.size());
    assert_eq(number_after(out, "\"test_count\": "), tests.size());
    return counts;
}

// The JUnit report, by the schema: a testcase per selected test (none of
// these is declared ignored), and attributes that match the elements.
Counts check_junit(const std::string& document, const Names& tests) {
    report_tools::check_junit_schema("report.xml", document);
    for (const std::string& test : tests) {
        const std::string name =
            test.substr(test.rfind(':') == std::string::npos ? 0 : test.rfind(':') + 1);
        assert_true(count_of(document, "name=\"" + name + "\" time=") == 1,
                    "no single testcase for " + test + " in:\n" + document);
    }
    assert_eq(count_of(document, "<testcase "), tests.size());
    const Counts counts{0, number_after(document, "failures=\""),
                        number_after(document, "skipped=\"")};
    assert_eq(number_after(document, "tests=\""), tests.size());
    assert_eq(count_of(document, "<failure "), counts.failed);
    assert_eq(count_of(document, "<skipped "), counts.ignored);
    return Counts{tests.size() - counts.failed - counts.ignored, counts.failed, counts.ignored};
}

ProcessResult run(const Ending& ending, std::string_view threads, bool isolate,
                  std::string_view format, const std::string& xml) {
    Names args = {"--test-threads", std::string(threads), "-U", "unstable-options"};
    if (format != "pretty") {
        args.insert(args.end(), {"--format", std::string(format)});
    }
    args.insert(args.end(), ending.options.begin(), ending.options.end());
    args.emplace_back("--exact");
    args.insert(args.end(), ending.tests.begin(), ending.tests.end());
    Env env = ending.env;
    env["TEST_ALLOW_UNSTABLE"] = "1";
    env["TEST_ISOLATE"] = isolate ? std::optional<std::string>("1") : std::nullopt;
    env["XML_OUTPUT_FILE"] = xml;
    return test_support::run_process(ending.fixture, args, test_support::with_env(env),
                                     std::chrono::seconds(60));
}

// Every ending in every combination: the reports of one run agree with
// each other, and each accounts for every selected test.
void check_ending(const Ending& ending) {
    for (const bool isolate : {false, true}) {
        if (ending.bad_access && sanitized && !isolate) {
            continue;  // the sanitizer's report, not the runner's
        }
        for (const std::string_view threads : {"1", "2"}) {
            for (const std::string_view format : {"pretty", "json", "junit"}) {
                TEST_RUNNER_CONTEXT(ending.what, ", ", format, ", threads ", threads,
                                    isolate ? ", isolated" : "");
                const test_support::TempDir dir;
                const std::string xml = dir.path() + "/report.xml";
                const ProcessResult result = run(ending, threads, isolate, format, xml);
                TEST_RUNNER_CONTEXT("stdout:\n", result.out, "\nstderr:\n", result.err);
                assert_true(!result.deadline_passed, "the run did not end");
                const Counts file = check_junit(test_support::read_file(xml), ending.tests);
                // Only the pretty report shares standard output with the tests
                // (a report a program reads has it to itself), and isolated
                // only a child's is closed.
                const bool lost = ending.console_lost && !isolate && format == "pretty";
                if (ending.console_lost && !lost) {
                    assert_eq(result.status, 0);
                } else {
                    assert_true(result.status != 0, "the run succeeded");
                }
                if (lost) {
                    if (threads == "1") {
                        assert_eq(file.ignored, std::size_t{1});  // z_passes, not run
                    }
                    continue;
                }
                Counts console;
                if (format == "pretty") {
                    console = check_pretty(result.out, ending.tests, ending.asked);
                } else if (format == "json") {
                    console = check_json(result.out, ending.tests, ending.asked);
                } else {
                    console = check_junit(result.out, ending.tests);
                }
                if (ending.asked && format != "junit") {
                    // JUnit counts the tests that did not run as skipped.
                    console.ignored = ending.tests.size() - console.passed - console.failed;
                }
                assert_eq(file.text(), console.text());
                if (ending.asked && threads == "1") {
                    const std::string reason =
                        std::regex_replace(ending.not_run, std::regex("'"), "&apos;");
                    assert_true(test_support::read_file(xml).find(
                                    "name=\"z_passes\" time=\"0\"><skipped message=\"not run: " +
                                    reason + "\"/>") != std::string::npos,
                                "JUnit gives z_passes as skipped, with the reason");
                }
                if (!ending.asked && !isolate && threads == "1" && format == "json" &&
                    !ending.console_lost) {
                    // The test after the ending never started.
                    assert_eq(report_tools::jq("z", result.out,
                                               {"-r",
                                                "select(.name == \"z_passes\" and .event "
                                                "!= \"started\") | .message"}),
                              "not run: " + ending.not_run + "\n");
                }
            }
        }
    }
}

void time_limit() {
    check_ending(endings()[0]);
}
void crashes_and_aborts() {
    for (std::size_t i = 1; i <= 4; ++i) {
        check_ending(endings()[i]);
    }
}
void exits() {
    check_ending(endings()[5]);
    check_ending(endings()[6]);
}
void termination() {
#if defined(_WIN32)
    // An interruption comes as a console control event, which a process
    // without a console (as under ctest) cannot be sent.
    test_runner::skip("Windows has no SIGTERM to send");
#else
    check_ending(endings()[7]);
#endif
}
void fail_fast() {
    check_ending(endings()[8]);
}
void closed_console() {
    check_ending(endings()[9]);
}

void other_signals() {
#if defined(_WIN32)
    test_runner::skip("Windows has no such signals");
#else
    for (std::size_t i = 10; i <= 12; ++i) {
        check_ending(endings()[i]);
    }
#endif
}

// test-results-parser, the JUnit reader CI dashboards use, installed with
// npm where .ci/run puts it.
const std::string consumer_modules = JUNIT_CONSUMER_MODULES;

// What the JUnit consumer makes of `document`: "P passed, F failed, S ignored".
std::string consumer_counts(const std::string& document) {
    const test_support::TempDir dir;
    const std::string file = dir.path() + "/report.xml";
    test_support::write_file(file, document);
    const ProcessResult result = test_support::run_process(
        "/bin/sh",
        {"-c",
         "exec node -e \"const r = require('test-results-parser').parse({type: 'junit', files: "
         "[process.argv[1]]}); console.log(r.passed + ' passed, ' + r.failed + ' failed, ' + "
         "r.skipped + ' ignored')\" \"$0\"",
         file},
        test_support::with_env({{"NODE_PATH", consumer_modules}}));
    assert_true(result.status == 0, "the JUnit consumer failed: " + result.err);
    return result.out.substr(0, result.out.find('\n'));
}

// A JUnit consumer counts what the console counts, for every ending: none
// of the tests a run gave up passes.
void a_junit_consumer_counts_what_the_console_counts() {
    if (!std::filesystem::exists(consumer_modules + "/test-results-parser") ||
        test_support::run_process("/bin/sh", {"-c", "command -v node"}).status != 0) {
        test_runner::skip("needs node and the npm package test-results-parser in " +
                          consumer_modules + " (.ci/run installs them)");
    }
    for (const Ending& ending : endings()) {
        for (const bool isolate : {false, true}) {
            if ((ending.bad_access && sanitized && !isolate) || ending.console_lost) {
                continue;
            }
            for (const std::string_view threads : {"1", "2"}) {
                TEST_RUNNER_CONTEXT(ending.what, ", threads ", threads,
                                    isolate ? ", isolated" : "");
                const test_support::TempDir dir;
                const std::string xml = dir.path() + "/report.xml";
                const ProcessResult result = run(ending, threads, isolate, "pretty", xml);
                Counts console = check_pretty(result.out, ending.tests, ending.asked);
                if (ending.asked) {
                    console.ignored = ending.tests.size() - console.passed - console.failed;
                }
                assert_eq(consumer_counts(test_support::read_file(xml)), console.text());
            }
        }
    }
}

// A crash early in a large run: the console names the first tests not run
// and counts the rest; the machine reports keep every name.
void a_long_not_run_list_is_cut_on_the_console() {
    const std::size_t not_run = 400;  // t00099 crashes, t00100 to t00499 never start
    const Env env = {
        {"MANY_TESTS", "500"}, {"MANY_TESTS_ABORT", "1"}, {"TEST_ALLOW_UNSTABLE", "1"}};
    const Names threads = {"--test-threads", "1"};
    const test_support::TempDir dir;
    const std::string xml = dir.path() + "/report.xml";
    Env with_file = env;
    with_file["XML_OUTPUT_FILE"] = xml;
    const ProcessResult pretty = test_support::run_process(MANY_CRASHES_FIXTURE_PATH, threads,
                                                           test_support::with_env(with_file));
    TEST_RUNNER_CONTEXT("stdout:\n", pretty.out);
    assert_true(pretty.status != 0, "the run failed");
    std::string expected =
        "\nnot run (the run ended when 't00099' crashed: signal SIGABRT (abort)):\n";
    for (int i = 100; i < 120; ++i) {
        expected += "    t00" + std::to_string(i) + "\n";
    }
    expected +=
        "    ... and 380 more: --format json, --format junit, XML_OUTPUT_FILE and "
        "--logfile list every one\n\ntest result: FAILED. 99 passed; 1 failed; 400 ignored;";
    assert_true(pretty.out.find(expected) != std::string::npos, "the cut list:\n" + expected);
    const std::string document = test_support::read_file(xml);
    assert_eq(count_of(document, "<skipped message=\"not run: "), not_run);
    const ProcessResult json = test_support::run_process(
        MANY_CRASHES_FIXTURE_PATH,
        {"--test-threads", "1", "-U", "unstable-options", "--format", "json"},
        test_support::with_env(env));
    assert_eq(count_of(json.out, "\"message\": \"not run: "), not_run);
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(time_limit),
    TEST_RUNNER_UNIT_TEST(crashes_and_aborts),
    TEST_RUNNER_UNIT_TEST(exits),
    TEST_RUNNER_UNIT_TEST(termination),
    TEST_RUNNER_UNIT_TEST(fail_fast),
    TEST_RUNNER_UNIT_TEST(closed_console),
    TEST_RUNNER_UNIT_TEST(other_signals),
    TEST_RUNNER_UNIT_TEST(a_junit_consumer_counts_what_the_console_counts),
    TEST_RUNNER_UNIT_TEST(a_long_not_run_list_is_cut_on_the_console),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
