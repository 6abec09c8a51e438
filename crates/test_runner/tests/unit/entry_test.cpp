// The entry pieces for layers over the runner, run from outside: tests made
// at run time with a context value, failures at positions a check chooses,
// an entry call that returns its status with a reporter added, settings
// that stand in for environment variables, and the same in isolation.

#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::with_env;

const std::string fixture = ENTRY_FIXTURE_PATH;

constexpr std::string_view full_run =
    "\nrunning 6 tests\n"
    "test child_endings_are_told_apart ... ok\n"
    "test declared_passes ... ok\n"
    "test records_and_fails_at_given_positions ... FAILED\n"
    "test square::of_2 ... ok\n"
    "test square::of_3 ... ok\n"
    "test square::of_4 ... FAILED\n"
    "\nfailures:\n"
    "\n---- records_and_fails_at_given_positions stdout ----\n"
    "\nthread 'records_and_fails_at_given_positions' (4) failed at checked.txt:3:7:\n"
    "first finding\n"
    "\nalso failed at checked.txt:9:1:\n"
    "second finding\n"
    "context: while checking row 2\n"
    "\nalso failed at checked.txt:12:5:\n"
    "given up\n"
    "context: while checking row 2\n"
    "note: for a backtrace, run the test alone under a debugger and stop where the failure is "
    "thrown (gdb: `catch throw`, then `bt`)\n"
    "\n---- square::of_4 stdout ----\n"
    "\nthread 'square::of_4' (7) failed at crates/test_runner/tests/entry_fixture.cpp:57:18:\n"
    "assertion `left == right` failed\n"
    "  left: 16\n"
    " right: 15\n"
    "\n\nfailures:\n"
    "    records_and_fails_at_given_positions\n"
    "    square::of_4\n"
    "\ntest result: FAILED. 4 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; "
    "finished in N.NNs\n\n"
    // Printed by main after run_tests came back.
    "returned 101 after 6 results, 2 failed\n";

// run_tests comes back with the status, the added reporter having seen every
// result; tests made at run time run each with its own context; recorded
// failures keep their positions and the contexts live when they were made.
void run_tests_returns_after_the_run() {
    const ProcessResult result = run_process(fixture, {"--test-threads", "1"});
    assert_eq(test_support::normalize_durations(result.out),
              test_support::as_printed(std::string(full_run)));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 3);
}

// Isolated, the children run the tests and end; only the parent reports and
// only its main goes on after the run.
void run_tests_returns_once_when_isolated() {
    const ProcessResult result =
        run_process(fixture, {"--test-threads", "1"}, with_env({{"TEST_ISOLATE", "1"}}));
    assert_eq(test_support::normalize_durations(result.out),
              test_support::as_printed(std::string(full_run)));
    assert_eq(result.status, 3);
}

// A setting of the run is read as the variable it names would be.
void settings_stand_in_for_the_environment() {
    const ProcessResult result =
        run_process(fixture, {}, with_env({{"ENTRY_FIXTURE_THREADS", "zero"}}));
    assert_eq(result.out, std::string("returned 101 after 0 results, 0 failed\n"));
    assert_eq(result.err,
              std::string("\nthread 'main' failed:\nTEST_THREADS is `zero`, should be a positive "
                          "integer.\n"));
}

// test_main with a reporter returns after a passing run and, as always,
// ends the process with 101 after a failing one.
void test_main_takes_a_reporter() {
    const ProcessResult passing = run_process(fixture, {"--test-threads", "1", "declared"},
                                              with_env({{"ENTRY_FIXTURE_MODE", "test_main"}}));
    assert_eq(test_support::normalize_durations(passing.out),
              std::string("\nrunning 1 test\ntest declared_passes ... ok\n\ntest result: ok. 1 "
                          "passed; 0 failed; 0 ignored; 0 measured; 2 filtered out; finished in "
                          "N.NNs\n\nreturned 0 after 1 results\n"));
    assert_eq(passing.status, 0);
    const ProcessResult failing = run_process(fixture, {"--test-threads", "1", "records"},
                                              with_env({{"ENTRY_FIXTURE_MODE", "test_main"}}));
    assert_eq(failing.out.find("returned"), std::string::npos);
    assert_eq(failing.status, 101);
}

// A console report of the executable's own takes the runner's place, alone
// on standard output, isolated or not; a format chosen on the command line
// (--format, -q) gets the runner's own report back, unchanged.
void console_report_is_replaced() {
    const std::string own =
        "own console: 6 tests\n"
        "  passed child_endings_are_told_apart\n"
        "  passed declared_passes\n"
        "  failed records_and_fails_at_given_positions\n"
        "  passed square::of_2\n"
        "  passed square::of_3\n"
        "  failed square::of_4\n"
        "own console: 4 passed, 2 failed\n"
        "returned 101 after 6 results, 2 failed\n";
    for (const char* isolate : {"0", "1"}) {
        const ProcessResult replaced =
            run_process(fixture, {"--test-threads", "1"},
                        with_env({{"ENTRY_FIXTURE_MODE", "console"}, {"TEST_ISOLATE", isolate}}));
        assert_eq(replaced.out, test_support::as_printed(own));
        assert_eq(replaced.err, std::string());
        assert_eq(replaced.status, 3);
    }
    const ProcessResult pretty = run_process(fixture, {"--test-threads", "1", "--format", "pretty"},
                                             with_env({{"ENTRY_FIXTURE_MODE", "console"}}));
    assert_eq(test_support::normalize_durations(pretty.out),
              test_support::as_printed(std::string(full_run)));
    const ProcessResult terse = run_process(fixture, {"--test-threads", "1", "-q", "declared"},
                                            with_env({{"ENTRY_FIXTURE_MODE", "console"}}));
    assert_eq(test_support::normalize_durations(terse.out),
              test_support::as_printed(
                  "\nrunning 1 test\n.\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 "
                  "measured; 5 filtered out; finished in N.NNs\n\nreturned 0 after 1 results, 0 "
                  "failed\n"));
}

}  // namespace

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(run_tests_returns_after_the_run),
    TEST_RUNNER_UNIT_TEST(run_tests_returns_once_when_isolated),
    TEST_RUNNER_UNIT_TEST(settings_stand_in_for_the_environment),
    TEST_RUNNER_UNIT_TEST(test_main_takes_a_reporter),
    TEST_RUNNER_UNIT_TEST(console_report_is_replaced),
};

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
