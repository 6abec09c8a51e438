// A text matcher given a number: the error says so in one line.

#include "test_runner/matchers.hpp"
#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(mismatched) {
    test_runner::assert_that(42, test_runner::starts_with("4"));
}
