// shopify_sync_tests as a user and a tool see it: console, JSON and JUnit
// output of whole runs compared with expected texts (durations normalised),
// and the error paths of its output.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessOptions;
using test_support::run_process;
using test_support::with_env;

// Runs the test binary as a child process and compares what it prints with stored texts, so the
// checks cover the finished executable and not its internals. Console runs go through
// check_console, which fixes the thread count and demands an empty stderr and status 0. The JSON
// and JUnit cases give run_report a list of extra arguments and pass the returned text on to a
// format check. The remaining cases call run_process directly, since they look at escape codes,
// the first output byte, stderr or a failing status.
const std::string shopify = SHOPIFY_SYNC_TESTS_PATH;

using Env = std::map<std::string, std::optional<std::string>>;

// A console run with one thread whose stdout, stderr and status are fixed.
void check_console(std::string_view golden, std::vector<std::string> args, Env env = {}) {
    // The thread arguments go in front of the case's own: {"--quiet"} becomes --test-threads 1
    // --quiet. One thread keeps the result lines in a repeatable order, which a stored text needs.
    args.insert(args.begin(), {"--test-threads", "1"});
    const auto result = run_process(shopify, args, with_env(std::move(env)));
    test_support::check_golden(golden, test_support::normalize_durations(result.out));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 0);
}

TEST_RUNNER_TEST(console_pretty_terse_and_colour) {
    check_console("console_shopify_pretty.txt", {});
    check_console("console_shopify_terse.txt", {"--quiet"});
    // The output is captured and not a terminal, so colour has to be forced; TERM is set so that
    // the result does not hang on the caller's terminal type.
    check_console("console_shopify_colour.txt", {"--color", "always"},
                  {{"TERM", "xterm-256color"}});
}

TEST_RUNNER_TEST(console_with_no_test_and_one_test_selected) {
    // A filter that matches no test still counts as success, as check_console demands status 0
    // here too.
    check_console("console_no_test.txt", {"no-such-test"});
    check_console("console_one_test.txt", {"linker"});
}

TEST_RUNNER_TEST(colour_auto_on_a_pipe_is_plain) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--test-threads", "1"}, {"--color", "never"}}) {
        TEST_RUNNER_CONTEXT("arguments: ", args);
        const auto result = run_process(shopify, args, with_env({{"TERM", "xterm"}}));
        // 0x1b is the escape byte that opens an ANSI colour sequence, so its absence shows that no
        // colour was written.
        TEST_RUNNER_ASSERT(result.out.find('\x1b') == std::string::npos);
    }
}

TEST_RUNNER_TEST(json_stream_of_passing_runs) {
    // The shuffle seed is fixed because a random order could not match a stored text.
    for (const auto& [golden, extra] :
         {std::pair<const char*, std::vector<std::string>>{"json_shopify.txt", {}},
          {"json_shopify_timed_shuffled.txt", {"--report-time", "--shuffle-seed", "2"}}}) {
        const std::string stream = report_tools::run_report("json", golden, shopify, extra, 0, {});
        report_tools::check_json_lines(golden, stream);
    }
}

TEST_RUNNER_TEST(junit_report_of_passing_runs) {
    for (const auto& [golden, extra] :
         {std::pair<const char*, std::vector<std::string>>{"junit_shopify.txt", {}},
          {"junit_shopify_timed.txt", {"--report-time"}}}) {
        const std::string report = report_tools::run_report("junit", golden, shopify, extra, 0, {});
        report_tools::xmllint(golden, report);
    }
}

TEST_RUNNER_TEST(log_file_warning_stays_out_of_machine_formats) {
    // The deprecation warning would break the first line of a JSON stream or
    // an XML document, so there it goes to standard error.
    const test_support::TempDir dir;
    const std::string path = dir.path() + "/run.log";
    for (const std::string format : {"json", "junit"}) {
        TEST_RUNNER_CONTEXT("format ", format);
        const auto result =
            run_process(shopify, {"-U", "unstable-options", "--format", format, "--logfile", path},
                        with_env({{"TEST_ALLOW_UNSTABLE", "1"}}));
        assert_eq(result.err, std::string("warning: `--logfile` is deprecated\n"));
        // One character is enough: a warning on stdout would put a "w" where the { or < belongs.
        assert_eq(result.out.substr(0, 1), std::string(format == "json" ? "{" : "<"));
        assert_eq(result.status, 0);
    }
}

TEST_RUNNER_TEST(unwritable_outputs_are_io_errors) {
    const auto log = run_process(shopify, {"--logfile", "/nonexistent-dir/sub/run.log"});
    assert_eq(log.err,
              std::string("error: io error when listing tests: No such file or directory\n"));
    assert_eq(log.status, 101);

    ProcessOptions full;
    // /dev/full is a Linux device that can be opened but fails writes with ENOSPC, which gives a
    // full disk without filling one.
    full.stdout_path = "/dev/full";
    const auto result = run_process(shopify, {}, full);
    assert_eq(result.err,
              std::string("error: io error when listing tests: No space left on device\n"));
    assert_eq(result.status, 101);
}

}  // namespace
