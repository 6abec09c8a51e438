// The command line as a user meets it: the integration-test executable run
// with bad arguments, with --help and with bad environment values.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/parse.hpp"
#include "support/process.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::fail;
using test_support::run_process;
using test_support::with_env;

namespace {

// The path is a macro that has to be defined as a string when this is compiled.
const std::string executable = SHOPIFY_SYNC_TESTS_PATH;

using Env = std::map<std::string, std::optional<std::string>>;

// Puts one space between the arguments for failure messages, so {"--format", "xml"} reads
// "--format xml". Arguments are not quoted.
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

// Runs the executable once per case and expects it to refuse the arguments: the one error line on
// stderr, nothing on stdout and status 101.
void bad_command_lines() {
    struct Case {
        std::vector<std::string> args;
        Env env;
        std::string message;
    };
    // Lets a case get past the check on -U itself. Without the variable the expected error is that
    // `U` is not accepted; with it, the error is about the value given to -U or about the option
    // that follows.
    const Env allow = {{"TEST_ALLOW_UNSTABLE", "1"}};
    // Some rows pin an order of checks as well as a message: an unknown option is reported even
    // when --help comes before it, and --format json is refused for lacking -U although the format
    // itself is known.
    const Case cases[] = {
        {{"--frobnicate"}, {}, "Unrecognized option: 'frobnicate'"},
        {{"--list", "--list"}, {}, "Option 'list' given more than once"},
        {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
        {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
        {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "x"},
         {},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--ignored", "--include-ignored"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--help", "--frobnicate"}, {}, "Unrecognized option: 'frobnicate'"},
        {{"--format", "json"},
         {},
         "The \"json\" format is only accepted together with -U unstable-options"},
        {{"--shuffle-seed", "7"},
         {},
         "The \"shuffle-seed\" option is only accepted together with -U unstable-options"},
        {{"-Uunstable-options", "--shuffle-seed", "-1"},
         allow,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {{"-U", "unstable-options"},
         {},
         "the option `U` is only accepted when TEST_ALLOW_UNSTABLE is set"},
        {{"-U", "stable"}, allow, "Unrecognized option to `U`"},
        {{"--color", "sometimes"},
         {},
         "argument for --color must be auto, always, or never (was sometimes)"},
        {{"--format", "xml"},
         {},
         "argument for --format must be pretty, terse, json or junit (was xml)"},
    };
    for (const auto& c : cases) {
        const auto result = run_process(executable, c.args, with_env(c.env));
        const std::string expected_err = "error: " + c.message + "\n";
        // The whole of stderr is compared, so an extra line fails the case just as a wrong message
        // does.
        if (result.err != expected_err || !result.out.empty() || result.status != 101) {
            fail("[" + join(c.args) + "] gave status " + std::to_string(result.status) +
                 "\n--- stderr\n" + result.err + "--- stdout\n" + result.out +
                 "--- expected stderr\n" + expected_err);
        }
    }
}

// The expected text comes from the runner's own `help_text`, given the same path the process is
// started with, so a change of wording needs no edit here.
void help_prints_the_help_text() {
    const std::string expected = test_runner::help_text(executable);
    // The last set shows that help wins over a listing, a filter and a thread count of 0, which is
    // an error when --help is absent.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--list", "-q", "--help", "filter", "--test-threads", "0"}}) {
        const auto result = run_process(executable, args);
        assert_eq(result.out, expected);
        assert_eq(result.err, std::string());
        assert_eq(result.status, 0);
    }
}

// Covers values that are read from the environment and refused. The message only has to occur
// somewhere in stderr, unlike in `bad_command_lines`, where it must be all of it.
void bad_environment_values_are_fatal() {
    struct Case {
        Env env;
        std::vector<std::string> args;
        std::string message;
    };
    // The duration variable is read when times are reported, so its three cases need
    // --report-time; the seed case does without it.
    const std::vector<std::string> report_time = {"-U", "unstable-options", "--report-time"};
    // The duration rows fail at successive steps: "300" is not a pair, "a,500" is a pair with a
    // part that is no number, and "800,300" parses but has a warn time above the critical one.
    const Case cases[] = {
        {{{"TEST_TIME_INTEGRATION", "300"}},
         report_time,
         "Duration variable TEST_TIME_INTEGRATION expected to have 2 numbers separated by comma, "
         "but got 300"},
        {{{"TEST_TIME_INTEGRATION", "a,500"}},
         report_time,
         "Duration value in variable TEST_TIME_INTEGRATION is expected to be a number, but got a"},
        {{{"TEST_TIME_INTEGRATION", "800,300"}},
         report_time,
         "Test execution warn time should be less or equal to the critical time"},
        {{{"TEST_SHUFFLE_SEED", "soon"}},
         {"-U", "unstable-options"},
         "TEST_SHUFFLE_SEED is `soon`, should be a number."},
    };
    // Taken by value because the loop adds a variable to the case's environment.
    for (auto c : cases) {
        // Each case passes -U, which is refused unless this variable is set.
        c.env["TEST_ALLOW_UNSTABLE"] = "";
        const auto result = run_process(executable, c.args, with_env(c.env));
        if (result.err.find(c.message) == std::string::npos || !result.out.empty() ||
            result.status != 101) {
            fail("[" + join(c.args) + "] gave status " + std::to_string(result.status) +
                 "\n--- stderr\n" + result.err + "--- stdout\n" + result.out +
                 "--- expected in stderr\n" + c.message);
        }
    }
}

// Variables the options do not call for are never read, so bad values in
// them do no harm.
void unread_variables_do_no_harm() {
    // The first two values are fatal in `bad_environment_values_are_fatal`; here neither -U nor
    // --report-time is passed, so the run must succeed.
    const Env env = {{"TEST_TIME_INTEGRATION", "300"},
                     {"TEST_SHUFFLE_SEED", "soon"},
                     {"TEST_ALLOW_UNSTABLE", std::nullopt}};
    const auto result = run_process(executable, {"--test-threads", "1"}, with_env(env));
    assert_eq(result.status, 0);
    assert_eq(result.err, std::string());
    // Only the opening is compared, as the summary further down holds a running time.
    assert_true(result.out.starts_with("\nrunning 3 tests\n"),
                "result.out.starts_with(\"\\nrunning 3 tests\\n\")");
}

// A test function runs only if it has a row here. Rows are in name order, not in the order of the
// definitions above.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(bad_command_lines),
    TEST_RUNNER_UNIT_TEST(bad_environment_values_are_fatal),
    TEST_RUNNER_UNIT_TEST(help_prints_the_help_text),
    TEST_RUNNER_UNIT_TEST(unread_variables_do_no_harm),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
