// Sections seen from outside, through the sections fixture: which runs of a
// body enter which sections (the fixture prints them), how a failure in a
// section is reported in each format, and that listings and reports keep
// one entry per test.

#include <string>
#include <vector>

#include "json_report_tools.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::with_env;

const std::string fixture = SECTIONS_FIXTURE_PATH;

// Every test's output shown: the order of the runs and their sections, and
// the failures with the sections they happened in.
TEST_RUNNER_TEST(each_run_enters_one_leaf_and_failures_name_their_sections) {
    const ProcessResult result = run_process(fixture, {"--test-threads", "1", "--show-output"});
    test_support::check_golden("sections_console.txt",
                               test_support::normalize_durations(result.out));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 101);
}

// Each test again in a process of its own: nothing a user sees changes.
TEST_RUNNER_TEST(an_isolated_run_reports_the_same) {
    const ProcessResult result = run_process(fixture, {"--test-threads", "1", "--show-output"},
                                             with_env({{"TEST_ISOLATE", "1"}}));
    test_support::check_golden("sections_console.txt",
                               test_support::normalize_durations(result.out));
    assert_eq(result.status, 101);
}

// Tests with sections side by side on threads of their own: each keeps its
// own record of its sections.
TEST_RUNNER_TEST(tests_on_several_threads_keep_their_own_sections) {
    const ProcessResult result = run_process(fixture, {"--test-threads", "8", "--show-output"});
    assert_eq(result.status, 101);
    TEST_RUNNER_CONTEXT("stdout: ", result.out);
    TEST_RUNNER_ASSERT(
        result.out.find("---- nests stdout ----\nset-up\na\na1\na done\ntear-down\n"
                        "set-up\na\na2\na done\ntear-down\nset-up\nb\ntear-down\n") !=
        std::string::npos);
    TEST_RUNNER_ASSERT(result.out.find("---- loops_over_sections stdout ----\nrun\none\nrun\ntwo\n"
                                       "run\nthree\n") != std::string::npos);
    TEST_RUNNER_ASSERT(result.out.find("in section: \"first\" / \"inner\"\n\nalso failed at ") !=
                       std::string::npos);
}

TEST_RUNNER_TEST(a_test_with_sections_lists_once) {
    const ProcessResult result = run_process(fixture, {"--list"});
    assert_eq(result.out, std::string("Counter::counts_in_sections: test\n"
                                      "fails_before_its_sections: test\n"
                                      "fails_in_two_sections: test\n"
                                      "has_no_sections: test\n"
                                      "loops_over_sections: test\n"
                                      "nests: test\n"
                                      "skips_in_a_section: test\n"
                                      "starts_a_thread_with_sections: test\n"
                                      "\n8 tests, 0 benchmarks\n"));
    assert_eq(result.status, 0);
}

// In the machine-readable reports the failure, sections and all, is one
// test's failure, within its captured output.
TEST_RUNNER_TEST(json_and_junit_hold_one_failure_with_its_sections) {
    const std::string json = report_tools::run_report("json", "sections_json.txt", fixture,
                                                      {"--exact", "fails_in_two_sections"}, 101);
    report_tools::check_json_lines("sections_json", json);
    const std::string junit = report_tools::run_report("junit", "sections_junit.txt", fixture,
                                                       {"--exact", "fails_in_two_sections"}, 101);
    report_tools::check_junit_schema("sections_junit", junit);
}

}  // namespace
