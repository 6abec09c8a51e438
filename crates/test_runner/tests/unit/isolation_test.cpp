// Isolated runs, from outside: whatever dies and however many tests share a
// child, every selected test has exactly one result, its own, and the
// counts, the JSON events and the JUnit test cases agree.

#include <algorithm>
#include <cstdio>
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

using test_support::sanitized;

using test_runner::assert_eq;
using test_support::ProcessResult;

std::string count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return std::to_string(count);
}

}  // namespace

// Every hundredth test crashes its child; the tests beside it run again in
// the next, and none is lost or counted twice. Under a sanitizer, which
// reports each crash itself, a tenth of the tests keeps the run short.
TEST_RUNNER_TEST(a_crash_every_hundred_tests_loses_no_result) {
    const int tests = sanitized ? 1'000 : 10'000;
    const int crashes = tests / 100;
    for (const std::string_view threads : {"2", "8"}) {
        TEST_RUNNER_CONTEXT("threads ", threads);
        const test_support::TempDir dir;
        const std::string xml = dir.path() + "/report.xml";
        const ProcessResult json = test_support::run_process(
            MANY_CRASHES_FIXTURE_PATH,
            {"--test-threads", std::string(threads), "-U", "unstable-options", "--format", "json"},
            test_support::with_env({{"TEST_ISOLATE", "1"},
                                    {"TEST_ALLOW_UNSTABLE", "1"},
                                    {"MANY_TESTS", std::to_string(tests)},
                                    {"XML_OUTPUT_FILE", xml}}));
        assert_eq(json.status, 101);
        assert_eq(report_tools::jq("counts", json.out,
                                   {"-rs",
                                    "[(map(select(.type == \"test\" and .event == \"ok\")) | "
                                    "length), (map(select(.type == \"test\" and .event == "
                                    "\"failed\")) | length), (map(select(.type == \"test\" and "
                                    ".event == \"started\") | .name) | unique | length), (.[-1] | "
                                    ".passed, .failed)] | map(tostring) | join(\" \")"}),
                  std::to_string(tests - crashes) + " " + std::to_string(crashes) + " " +
                      std::to_string(tests) + " " + std::to_string(tests - crashes) + " " +
                      std::to_string(crashes) + "\n");
        const std::string file = test_support::read_file(xml);
        report_tools::check_junit_schema("report.xml", file);
        assert_eq(count_of(file, "<testcase "), std::to_string(tests));
        assert_eq(count_of(file, "<failure "), std::to_string(crashes));
    }
}

// The crash fixture's tests share children at any thread count, and still
// each gets its own ending: passing tests pass, each ending is named.
TEST_RUNNER_TEST(every_result_is_the_tests_own_at_any_thread_count) {
    const std::string expected =
        "a_passes|ok|\n"
        "crash::abort|failed|the test crashed: signal SIGABRT (abort)\n"
        "crash::null_dereference|failed|the test crashed: signal SIGSEGV (segmentation fault)\n"
        "crash::overflows_the_stack|failed|the test crashed: signal SIGSEGV (segmentation "
        "fault)\n"
        "crash::terminate|failed|the test crashed: signal SIGABRT (abort)\n"
        "exit::quick_exit_4|failed|the test ended the process with status 4\n"
        "exit::status_0|failed|the test ended the process with status 0\n"
        "exit::status_3|failed|the test ended the process with status 3\n"
        "fails::throws_non_exception|failed|\n"
        "signal::terminated|failed|interrupted: signal SIGTERM (terminated)\n"
        "threads::start_and_join|ok|\n"
        "z_passes|ok|\n";
    for (const std::string_view threads : {"1", "2", "8"}) {
        TEST_RUNNER_CONTEXT("threads ", threads);
        const ProcessResult json = test_support::run_process(
            CRASH_FIXTURE_PATH,
            {"--test-threads", std::string(threads), "-U", "unstable-options", "--format", "json",
             "--skip", "fails::prints_50_mb"},
            test_support::with_env({{"TEST_ISOLATE", "1"}, {"TEST_ALLOW_UNSTABLE", "1"}}));
        assert_eq(json.status, 101);
        std::string results = report_tools::jq(
            "results", json.out,
            {"-r",
             "select(.type == \"test\" and .event != \"started\") | [.name, .event, "
             ".message // \"\"] | join(\"|\")"});
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < results.size();) {
            const std::size_t end = results.find('\n', at);
            lines.push_back(results.substr(at, end - at + 1));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) {
            // A sanitizer reports a bad access itself and ends the child its way.
            if (!(sanitized && (line.starts_with("crash::null_dereference|") ||
                                line.starts_with("crash::overflows_the_stack|")))) {
                sorted += line;
            }
        }
        std::string want = expected;
        if (sanitized) {
            for (const char* bad_access :
                 {"crash::null_dereference|", "crash::overflows_the_stack|"}) {
                const std::size_t at = want.find(bad_access);
                want.erase(at, want.find('\n', at) + 1 - at);
            }
        }
        assert_eq(sorted, want);
    }
}

// A child that ends with `_exit` tells nobody which test it was running, and
// a test thread may already have begun its next test before that start was
// told. Only the tests that end a child fail, each with its own status, at
// any thread count.
TEST_RUNNER_TEST(a_death_no_handler_sees_fails_only_the_test_that_died) {
    const int tests = 300;
    std::string failed;
    for (int i = 99; i < tests; i += 100) {
        char line[80];
        std::snprintf(line, sizeof line, "t%05d|the test ended the process with status 7\n", i);
        failed += line;
    }
    for (const std::string_view threads : {"1", "2", "8"}) {
        TEST_RUNNER_CONTEXT("threads ", threads);
        const ProcessResult json = test_support::run_process(
            MANY_CRASHES_FIXTURE_PATH,
            {"--test-threads", std::string(threads), "-U", "unstable-options", "--format", "json"},
            test_support::with_env({{"TEST_ISOLATE", "1"},
                                    {"TEST_ALLOW_UNSTABLE", "1"},
                                    {"MANY_TESTS", std::to_string(tests)},
                                    {"MANY_TESTS_EXIT", "1"}}));
        assert_eq(json.status, 101);
        assert_eq(report_tools::jq("failed", json.out,
                                   {"-r",
                                    "select(.type == \"test\" and .event == \"failed\") | "
                                    "[.name, .message] | join(\"|\")"}),
                  failed);
        assert_eq(report_tools::jq("counts", json.out,
                                   {"-r",
                                    "select(.type == \"suite\" and .event != \"started\") | "
                                    "[.passed, .failed] | map(tostring) | join(\" \")"}),
                  std::to_string(tests - tests / 100) + " " + std::to_string(tests / 100) + "\n");
    }
}
