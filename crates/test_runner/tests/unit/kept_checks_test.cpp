// Failed checks where a test ends otherwise than by returning, run from
// outside as a user would, at one and two threads, in one process and
// isolated: a check on a thread the test started and joined fails the test;
// one failing on a thread that outlived its test fails no test and goes to
// standard error; the checks a test failed before it crashed or hung stay in
// its report, with the output it wrote.

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;

const std::string fixture = KEPT_CHECKS_FIXTURE_PATH;
const std::string source = "crates/test_runner/tests/kept_checks_fixture.cpp";

// No run here may wait on anything: a hang fails instead of stalling.
constexpr std::chrono::seconds deadline{60};

struct Mode {
    std::string_view name;
    bool isolated;
};
constexpr Mode modes[] = {{"in one process", false}, {"isolated", true}};
constexpr std::string_view thread_counts[] = {"1", "2"};

ProcessResult run_fixture(const Mode& mode, std::string_view threads, std::string_view format,
                          std::vector<std::string> args,
                          std::map<std::string, std::optional<std::string>> env = {}) {
    args.insert(args.begin(), {"--test-threads", std::string(threads), "-U", "unstable-options",
                               "--format", std::string(format), "--exact"});
    env["TEST_ALLOW_UNSTABLE"] = "1";
    env["TEST_ISOLATE"] = mode.isolated ? std::optional<std::string>("1") : std::nullopt;
    const ProcessResult result =
        test_support::run_process(fixture, args, test_support::with_env(env), deadline);
    assert_true(!result.deadline_passed, "the run did not end:\n" + result.out + result.err);
    return result;
}

// "crates/.../kept_checks_fixture.cpp:N:" for the one line holding `text`.
std::string line_of(std::string_view text) {
    std::ifstream file(std::string(SOURCE_ROOT) + "/" + source);
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (line.find(text) != std::string::npos) {
            return test_support::as_printed(source) + ":" + std::to_string(number) + ":";
        }
    }
    test_runner::fail("no line holds " + std::string(text));
}

void check_contains(std::string_view what, std::string_view text, std::string_view part) {
    assert_true(
        text.find(part) != std::string_view::npos,
        std::string(what) + " lacks:\n" + std::string(part) + "\n--- it is:\n" + std::string(text));
}

// The captured output of `test`'s result in a JSON stream, and its message.
std::string json_result(const std::string& stream, std::string_view test) {
    report_tools::check_json_lines("stream.json", stream);
    return report_tools::jq("result.json", stream,
                            {"-j", "select(.type == \"test\" and .name == \"" + std::string(test) +
                                       "\" and .event != \"started\") | .event, \"|\", "
                                       ".message // \"\", \"|\", .stdout // \"\""});
}

const std::string failed_check = "assertion `left == right` failed\n  left: 2\n right: 3\n";

}  // namespace

TEST_RUNNER_TEST(checks_on_threads_a_test_joins_fail_it) {
    const std::string test = "checks_fail_on_threads_it_joins";
    // One failure: the child's check at its position, then the grandchild's.
    const std::string failures = ") failed at " + line_of("expect_eq(2 * 2, 5)");
    const std::string child_check = "assertion `left == right` failed\n  left: 4\n right: 5\n";
    const std::string grandchild_check = "\nalso failed at " + line_of("TEST_RUNNER_EXPECT(2 > 5)");
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        for (const std::string_view threads : thread_counts) {
            TEST_RUNNER_CONTEXT("threads ", threads);
            const ProcessResult pretty = run_fixture(mode, threads, "pretty", {test});
            assert_eq(pretty.status, 101);
            check_contains("stdout", pretty.out, "test " + test + " ... FAILED\n");
            check_contains("stdout", pretty.out, "the body went on to its end\n");
            check_contains("stdout", pretty.out, "\nthread '" + test + "' (");
            check_contains("stdout", pretty.out, failures);
            check_contains("stdout", pretty.out, child_check + grandchild_check);
            check_contains("stdout", pretty.out, ":\nassertion failed: 2 > 5\n");
            check_contains("stdout", pretty.out, "test result: FAILED. 0 passed; 1 failed;");

            const ProcessResult json = run_fixture(mode, threads, "json", {test});
            assert_eq(json.status, 101);
            const std::string result = json_result(json.out, test);
            check_contains("result", result, "failed||");
            check_contains("result", result, failures);
            check_contains("result", result, child_check + grandchild_check);
            check_contains("result", result, ":\nassertion failed: 2 > 5\n");

            const ProcessResult junit = run_fixture(mode, threads, "junit", {test});
            assert_eq(junit.status, 101);
            report_tools::check_junit_schema("report.xml", junit.out);
            check_contains("report", junit.out, "failures=\"1\" tests=\"1\"");
            check_contains("report", junit.out, "<![CDATA[assertion failed: 2 > 5]]>");
        }
    }
}

// A check that fails after its test ended belongs to no result: both tests
// pass, and the failure is told on standard error, never in the report.
TEST_RUNNER_TEST(a_check_after_its_test_ended_fails_no_test) {
    const std::string told =
        " on a thread whose test had ended; no test's result records it:\nassertion `left == "
        "right` failed\n  left: \"late\"\n right: \"on time\"\n";
    const std::vector<std::string> tests = {"leaves_a_thread_that_fails_a_check",
                                            "passes_while_a_late_check_fails"};
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        for (const std::string_view threads : thread_counts) {
            TEST_RUNNER_CONTEXT("threads ", threads);
            const ProcessResult pretty = run_fixture(mode, threads, "pretty", tests);
            TEST_RUNNER_CONTEXT("stdout:\n", pretty.out, "\nstderr:\n", pretty.err);
            assert_eq(pretty.status, 0);
            check_contains("stdout", pretty.out, "test result: ok. 2 passed; 0 failed;");
            check_contains("stderr", pretty.err,
                           "\na check failed at " + line_of("expect_eq(std::string(\"late\")"));
            check_contains("stderr", pretty.err, told);

            const ProcessResult json = run_fixture(mode, threads, "json", tests);
            assert_eq(json.status, 0);
            assert_eq(json_result(json.out, tests[0]), std::string("ok||"));
            assert_eq(json_result(json.out, tests[1]), std::string("ok||"));
            check_contains("stderr", json.err, told);
        }
    }
}

// A crash after a failed check: the report shows the check's failure, then
// the crash, as two blocks of the test's output, and the crash as its
// message.
TEST_RUNNER_TEST(a_crash_keeps_the_checks_failed_before_it) {
    struct Ending {
        std::string_view test;
        std::string_view check;  // the check's line
        std::string_view happened;
        int status;  // in one process: the signal's own
        bool bad_access;
    };
#if defined(_WIN32)
    const Ending endings[] = {
        {"fails_a_check_then_aborts", "// before the abort", "crashed: signal SIGABRT (abort)", 3,
         false},
        {"fails_a_check_then_segfaults", "// before the bad access",
         "crashed: exception 0xC0000005 (access violation)", static_cast<int>(0xC0000005), true},
    };
#else
    const Ending endings[] = {
        {"fails_a_check_then_aborts", "// before the abort", "crashed: signal SIGABRT (abort)",
         128 + SIGABRT, false},
        {"fails_a_check_then_segfaults", "// before the bad access",
         "crashed: signal SIGSEGV (segmentation fault)", 128 + SIGSEGV, true},
    };
#endif
    for (const Ending& ending : endings) {
        if (ending.bad_access && test_support::sanitized) {
            continue;  // the sanitizer reports the bad access itself
        }
        const std::string test(ending.test);
        TEST_RUNNER_CONTEXT("test ", test);
        const std::string blocks = "about to fail a check\n\nthread '" + test + "' (";
        const std::string check_then_crash = failed_check + "\nthread '" + test + "' (";
        for (const Mode& mode : modes) {
            TEST_RUNNER_CONTEXT(mode.name);
            for (const std::string_view threads : thread_counts) {
                TEST_RUNNER_CONTEXT("threads ", threads);
                const ProcessResult pretty = run_fixture(mode, threads, "pretty", {test});
                assert_eq(pretty.status, mode.isolated ? 101 : ending.status);
                check_contains("stdout", pretty.out, blocks);
                check_contains("stdout", pretty.out, ") failed at " + line_of(ending.check));
                check_contains("stdout", pretty.out, check_then_crash);
                check_contains("stdout", pretty.out,
                               ") " + std::string(ending.happened) + "\nnote: the test " +
                                   std::string(ending.happened) + "\n");

                const ProcessResult json = run_fixture(mode, threads, "json", {test});
                assert_eq(json.status, mode.isolated ? 101 : ending.status);
                const std::string result = json_result(json.out, test);
                check_contains("result", result,
                               "failed|the test " + std::string(ending.happened) + "|" + blocks);
                check_contains("result", result, check_then_crash);
            }
        }
    }
}

// A test stopped at its time limit keeps what it wrote and the checks it
// failed before it hung.
TEST_RUNNER_TEST(a_timed_out_test_keeps_its_output_and_checks) {
    const std::string test = "fails_a_check_then_hangs";
    for (const Mode& mode : modes) {
        TEST_RUNNER_CONTEXT(mode.name);
        for (const std::string_view threads : thread_counts) {
            TEST_RUNNER_CONTEXT("threads ", threads);
            const std::map<std::string, std::optional<std::string>> limit = {
                {"TEST_TIME_LIMIT", "0.5"}};
            const ProcessResult pretty = run_fixture(mode, threads, "pretty", {test}, limit);
            assert_eq(pretty.status, 101);
            check_contains("stdout", pretty.out,
                           "about to fail a check\n\nthread '" + test + "' (");
            check_contains("stdout", pretty.out, ") failed at " + line_of("// before the hang"));
            check_contains("stdout", pretty.out,
                           failed_check + "note: the test timed out after 0.5 s\n");

            const ProcessResult json = run_fixture(mode, threads, "json", {test}, limit);
            assert_eq(json.status, 101);
            const std::string result = json_result(json.out, test);
            check_contains(
                "result", result,
                "failed|the test timed out after 0.5 s|about to fail a check\n\nthread '" + test +
                    "' (");
            check_contains("result", result, failed_check);
        }
    }
}
