// The matchers fixture run from outside, as a user sees its report: each
// failed match shows the value, what was expected in words and why the
// value falls short, at the call's position, in one process and isolated.

#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;

ProcessResult run_fixture(bool isolated) {
    return test_support::run_process(
        MATCHERS_FIXTURE_PATH, {"--test-threads", "1"},
        test_support::with_env(
            {{"TEST_ISOLATE", isolated ? std::optional<std::string>("1") : std::nullopt}}));
}

TEST_RUNNER_TEST(failed_matches_show_value_expectation_and_reason) {
    const ProcessResult result = run_fixture(false);
    assert_eq(result.status, 101);
    assert_eq(result.err, std::string());
    test_support::check_golden("matchers_fixture.txt",
                               test_support::normalize_durations(result.out));
}

TEST_RUNNER_TEST(failed_matches_read_the_same_isolated) {
    const ProcessResult result = run_fixture(true);
    assert_eq(result.status, 101);
    test_support::check_golden("matchers_fixture.txt",
                               test_support::normalize_durations(result.out));
}

}  // namespace
