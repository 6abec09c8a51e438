// Tests that end their process (a crash, an abort, exit, a termination
// request), run from outside as a user would: each ending is named with its
// signal or status in every report, the reports stay whole (the JUnit
// report valid by the schema, every JSON line parseable), and the status
// is the signal's or the run's failure status, never 0. Isolated, the run
// goes on past each of them.

#include <csignal>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "test_runner/table.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_support::sanitized;

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::with_env;

const std::string fixture = CRASH_FIXTURE_PATH;

struct Ending {
    std::string_view test;
    std::string_view message;  // the test's failure message
    std::string_view report;   // the line added to its output, after its thread
    int status;
    bool bad_access = false;  // a sanitizer's to report
};

#if defined(_WIN32)
// Windows names the exception, and a process it ends has the exception's
// code as its status (3 after abort). It has no SIGTERM to send, and the
// older C runtime no quick_exit (the test calls exit).
const Ending endings[] = {
    {"crash::null_dereference", "the test crashed: exception 0xC0000005 (access violation)",
     "crashed: exception 0xC0000005 (access violation)", static_cast<int>(0xC0000005), true},
    {"crash::abort", "the test crashed: signal SIGABRT (abort)", "crashed: signal SIGABRT (abort)",
     3},
    {"crash::overflows_the_stack", "the test crashed: exception 0xC00000FD (stack overflow)",
     "crashed: exception 0xC00000FD (stack overflow)", static_cast<int>(0xC00000FD), true},
    {"crash::terminate", "the test crashed: signal SIGABRT (abort)",
     "crashed: signal SIGABRT (abort)", 3},
    {"exit::status_3", "the test ended the process with status 3",
     "ended the process with status 3", 101},
    {"exit::status_0", "the test ended the process with status 0",
     "ended the process with status 0", 101},
    {"exit::quick_exit_4", "the test ended the process with status 4",
     "ended the process with status 4", 101},
};
#else
const Ending endings[] = {
    {"crash::null_dereference", "the test crashed: signal SIGSEGV (segmentation fault)",
     "crashed: signal SIGSEGV (segmentation fault)", 128 + SIGSEGV, true},
    {"crash::abort", "the test crashed: signal SIGABRT (abort)", "crashed: signal SIGABRT (abort)",
     128 + SIGABRT},
    {"crash::overflows_the_stack", "the test crashed: signal SIGSEGV (segmentation fault)",
     "crashed: signal SIGSEGV (segmentation fault)", 128 + SIGSEGV, true},
    {"crash::terminate", "the test crashed: signal SIGABRT (abort)",
     "crashed: signal SIGABRT (abort)", 128 + SIGABRT},
    {"exit::status_3", "the test ended the process with status 3",
     "ended the process with status 3", 101},
    {"exit::status_0", "the test ended the process with status 0",
     "ended the process with status 0", 101},
    {"exit::quick_exit_4", "the test ended the process with status 4",
     "ended the process with status 4", 101},
    {"signal::terminated", "interrupted: signal SIGTERM (terminated)", "", 128 + SIGTERM},
};
#endif

// The end of a long output: where a process ended shows there, and a
// failure message of 50 MB would bury it.
std::string_view tail(std::string_view text) {
    constexpr std::size_t keep = 8192;
    return text.size() > keep ? text.substr(text.size() - keep) : text;
}

// The output goes with a wrong status: it tells how the process ended.
void check_status(const ProcessResult& result, int expected) {
    TEST_RUNNER_CONTEXT("stdout (its end):\n", tail(result.out), "\nstderr (its end):\n",
                        tail(result.err));
    assert_eq(result.status, expected);
}

std::string contents(const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos ? std::string(needle) : haystack;
}

void check_contains(const std::string& text, std::string_view needle) {
    assert_eq(contents(text, needle), std::string(needle));
}

ProcessResult run_fixture(std::vector<std::string> args,
                          std::map<std::string, std::optional<std::string>> env = {}) {
    args.insert(args.begin(), {"--test-threads", "1"});
    env.emplace("TEST_ISOLATE", std::nullopt);
    env["TEST_ALLOW_UNSTABLE"] = "1";
    return run_process(fixture, args, with_env(env));
}

// Fails unless `document` is valid by the JUnit schema.
void check_schema(std::string_view tag, const std::string& document) {
    report_tools::check_junit_schema(tag, document);
}

// Why z_passes, which the ending test keeps from starting, is not run.
std::string not_run(const Ending& ending) {
    if (ending.report.empty()) {
        return "the run was " + std::string(ending.message);
    }
    return "the run ended when '" + std::string(ending.test) + "' " + std::string(ending.report);
}

std::string xml_quoted(std::string text) {
    for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at)) {
        text.replace(at, 1, "&apos;");
    }
    return text;
}

// a_passes runs first, then the ending test; z_passes never starts.
std::vector<std::string> around(const Ending& ending, std::vector<std::string> extra) {
    extra.insert(extra.end(), {"--exact", "a_passes", std::string(ending.test), "z_passes"});
    return extra;
}

void endings_are_named_in_the_console_log_and_junit_file() {
    for (const Ending& ending : endings) {
        const test_support::TempDir dir;
        const std::string log = dir.path() + "/log.txt";
        const std::string xml = dir.path() + "/report.xml";
        const ProcessResult pretty =
            run_fixture(around(ending, {"--logfile", log}), {{"XML_OUTPUT_FILE", xml}});
        if (ending.bad_access && sanitized) {
            // The sanitizer ends the process its own way, the moment the
            // test's thread makes the access: the console may not have
            // shown a_passes' result, nor the next test's name, by then.
            check_contains(pretty.out, "\nrunning 3 tests\ntest a_passes ... ");
            assert_true(pretty.status != 0, "a sanitizer's crash must not succeed");
            assert_true(pretty.err.find("Sanitizer") != std::string::npos ||
                            pretty.err.find("runtime error:") != std::string::npos,
                        "no sanitizer report in:\n" + pretty.err);
            continue;
        }
        check_status(pretty, ending.status);
        check_contains(pretty.out,
                       "test a_passes ... ok\ntest " + std::string(ending.test) + " ... ");
        check_contains(pretty.out, "FAILED\n\nfailures:\n\n---- " + std::string(ending.test) +
                                       " stdout ----\n");
        if (!ending.report.empty()) {
            // Thread 1 runs the run, 2 ran a_passes.
            check_contains(pretty.out, "\nthread '" + std::string(ending.test) + "' (3) " +
                                           std::string(ending.report) + "\n");
        }
        check_contains(pretty.out, "note: " + std::string(ending.message) + "\n");
        const std::string summary = test_support::normalize_durations(pretty.out);
        const std::string expected_end =
            "\nfailures:\n    " + std::string(ending.test) + "\n\nnot run (" + not_run(ending) +
            "):\n    z_passes\n\ntest result: FAILED. 1 passed; 1 failed; 1 ignored; 0 measured; "
            "10 filtered out; finished in N.NNs\n\n";
        assert_eq(summary.substr(summary.size() - std::min(summary.size(), expected_end.size())),
                  expected_end);
        assert_eq(test_support::read_file(log),
                  "ok a_passes\nfailed: " + std::string(ending.message) + " " +
                      std::string(ending.test) + "\nnot run: " + not_run(ending) + " z_passes\n");
        const std::string file = test_support::read_file(xml);
#if !defined(_WIN32)
        // A Windows build cannot start xmllint: the Windows leg of CI
        // validates the fixture's reports from the Linux side.
        check_schema("file.xml", file);
#endif
        check_contains(file, "<failure message=\"" + std::string(ending.message) + "\"");
        check_contains(file,
                       "<testcase classname=\"(top level)\" name=\"z_passes\" time=\"0\">"
                       "<skipped message=\"not run: " +
                           xml_quoted(not_run(ending)) + "\"/></testcase>");

        const ProcessResult terse = run_fixture(around(ending, {"--format", "terse"}));
        check_status(terse, ending.status);
        check_contains(terse.out, ". 1/3\n" + std::string(ending.test) + " --- FAILED\n");
        check_contains(terse.out, "\nnot run (" + not_run(ending) +
                                      "):\n    z_passes\n\ntest result: FAILED. 1 passed; 1 "
                                      "failed; 1 ignored; ");
    }
}

void endings_are_named_in_json_and_junit() {
    for (const Ending& ending : endings) {
        if (ending.bad_access && sanitized) {
            continue;  // checked with the console report
        }
        const ProcessResult json =
            run_fixture(around(ending, {"-U", "unstable-options", "--format", "json"}));
        check_status(json, ending.status);
        report_tools::check_json_lines("stream", json.out);
        assert_eq(report_tools::jq("results", json.out,
                                   {"-r",
                                    "select(.type == \"test\" and .event != \"started\") | "
                                    "[.name, .event, .message // \"\"] | join(\"|\")"}),
                  "a_passes|ok|\n" + std::string(ending.test) + "|failed|" +
                      std::string(ending.message) +
                      "\nz_passes|ignored|not run: " + not_run(ending) + "\n");
        assert_eq(report_tools::jq("suite", json.out,
                                   {"-r",
                                    "select(.type == \"suite\" and .event != \"started\") | "
                                    "[.event, .passed, .failed, .ignored] | map(tostring) | "
                                    "join(\" \")"}),
                  std::string("failed 1 1 1\n"));

        const ProcessResult junit =
            run_fixture(around(ending, {"-U", "unstable-options", "--format", "junit"}));
        check_status(junit, ending.status);
        check_schema("report.xml", junit.out);
        check_contains(junit.out, "failures=\"1\" tests=\"3\" skipped=\"1\"");
        check_contains(junit.out, "<failure message=\"" + std::string(ending.message) + "\"");
    }
}

const std::map<std::string, std::optional<std::string>> isolate = {{"TEST_ISOLATE", "1"}};

// One object per line, checked with one jq call (a stream may hold 50 MB).
void check_json_objects(const std::string& stream) {
    const std::string types = report_tools::jq("types", stream, {"-r", "type"});
    std::string objects;
    for (const char c : stream) {
        if (c == '\n') {
            objects += "object\n";
        }
    }
    assert_eq(types, objects);
}

// Every test of the fixture but the 50 MB one, one child process after
// another: three pass, the other nine fail, each with its own ending named.
const std::string isolated_results =
    "a_passes|ok|\n"
    "crash::null_dereference|failed|the test crashed: signal SIGSEGV (segmentation fault)\n"
    "crash::abort|failed|the test crashed: signal SIGABRT (abort)\n"
    "crash::overflows_the_stack|failed|the test crashed: signal SIGSEGV (segmentation fault)\n"
    "crash::terminate|failed|the test crashed: signal SIGABRT (abort)\n"
    "fails::throws_non_exception|failed|\n"
    "threads::start_and_join|ok|\n"
    "exit::status_3|failed|the test ended the process with status 3\n"
    "exit::status_0|failed|the test ended the process with status 0\n"
    "exit::quick_exit_4|failed|the test ended the process with status 4\n"
    "signal::terminated|failed|interrupted: signal SIGTERM (terminated)\n"
    "z_passes|ok|\n";

void isolated_run_goes_on_after_each_ending() {
    const ProcessResult json = run_fixture(
        {"-U", "unstable-options", "--format", "json", "--skip", "fails::prints_50_mb"}, isolate);
    check_status(json, 101);
    check_json_objects(json.out);
    std::string results = report_tools::jq("results", json.out,
                                           {"-r",
                                            "select(.type == \"test\" and .event != \"started\") | "
                                            "[.name, .event, .message // \"\"] | join(\"|\")"});
    std::string expected = isolated_results;
    if (sanitized) {
        // The sanitizer ends the child with a status of its own.
        for (const std::string crashed : {"crash::null_dereference|failed|the test ",
                                          "crash::overflows_the_stack|failed|the test "}) {
            const std::size_t at = results.find(crashed);
            assert_true(at != std::string::npos, crashed + " not failed:\n" + results);
            results.erase(at, results.find('\n', at) - at);
            const std::size_t expected_at = expected.find(crashed);
            expected.erase(expected_at, expected.find('\n', expected_at) - expected_at);
        }
    }
    assert_eq(results, expected);
    assert_eq(report_tools::jq("suite", json.out,
                               {"-r",
                                "select(.type == \"suite\" and .event != \"started\") | "
                                "[.event, .passed, .failed, .filtered_out] | map(tostring) | "
                                "join(\" \")"}),
              std::string("failed 3 9 1\n"));

    // The console, the log file and the JUnit file, by the schema.
    const test_support::TempDir dir;
    const std::string log = dir.path() + "/log.txt";
    const std::string xml = dir.path() + "/report.xml";
    std::map<std::string, std::optional<std::string>> with_file = isolate;
    with_file["XML_OUTPUT_FILE"] = xml;
    const ProcessResult pretty =
        run_fixture({"--logfile", log, "--skip", "fails::prints_50_mb"}, with_file);
    check_status(pretty, 101);
    check_contains(test_support::normalize_durations(pretty.out),
                   "\ntest result: FAILED. 3 passed; 9 failed; 0 ignored; 0 measured; 1 filtered "
                   "out; finished in N.NNs\n\n");
    std::size_t log_lines = 0;
    for (const char c : test_support::read_file(log)) {
        log_lines += c == '\n' ? 1 : 0;
    }
    assert_eq(log_lines, std::size_t{12});
    const std::string file = test_support::read_file(xml);
    check_schema("file.xml", file);
    check_contains(file, "failures=\"9\" tests=\"12\" skipped=\"0\"");
}

// 50 MB of output crosses from the child whole, into JSON and JUnit. Not
// under a sanitizer, which only makes moving that much text take minutes;
// the plain and clang builds check it.
void isolated_run_keeps_50_mb_of_output() {
    if (sanitized) {
        return;
    }
    const std::vector<std::string> only = {"--exact", "a_passes", "fails::prints_50_mb"};
    std::vector<std::string> args = {"-U", "unstable-options", "--format", "json"};
    args.insert(args.end(), only.begin(), only.end());
    const ProcessResult json = run_fixture(args, isolate);
    check_status(json, 101);
    check_json_objects(json.out);
    assert_eq(report_tools::jq("big", json.out,
                               {"-r",
                                "select(.name == \"fails::prints_50_mb\" and .event == \"failed\") "
                                "| .stdout | (length >= 50000000 and endswith(\"bt`)\\n\"))"}),
              std::string("true\n"));
    // Only its shape: validating that much text by the schema takes minutes.
    args[3] = "junit";
    const ProcessResult junit = run_fixture(args, isolate);
    check_status(junit, 101);
    (void)report_tools::xmllint("big.xml", junit.out);
    check_contains(junit.out, "failures=\"1\" tests=\"2\" skipped=\"0\"");
}

// Started with SIGTERM blocked, as a parent may leave it, the run still
// ends on a SIGTERM its test lets through, with its reports closed, rather
// than waiting for ever on a thread that has it blocked.
void a_termination_ends_a_run_started_with_it_blocked() {
#if defined(_WIN32)
    test_runner::skip("Windows has no SIGTERM to block or send");
#endif
    ProcessOptions options{{{"TEST_ISOLATE", std::nullopt}}, {}, {}, {SIGTERM}};
    const ProcessResult result = run_process(
        fixture, {"--test-threads", "1", "--exact", "a_passes", "signal::terminated", "z_passes"},
        options, std::chrono::seconds(20));
    check_status(result, 128 + SIGTERM);
    check_contains(result.out,
                   "\n---- signal::terminated stdout ----\n"
                   "note: interrupted: signal SIGTERM (terminated)\n");
    check_contains(result.out, "test result: FAILED. 1 passed; 1 failed; ");
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(endings_are_named_in_the_console_log_and_junit_file),
    TEST_RUNNER_UNIT_TEST(endings_are_named_in_json_and_junit),
    TEST_RUNNER_UNIT_TEST(isolated_run_goes_on_after_each_ending),
    TEST_RUNNER_UNIT_TEST(isolated_run_keeps_50_mb_of_output),
    TEST_RUNNER_UNIT_TEST(a_termination_ends_a_run_started_with_it_blocked),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
