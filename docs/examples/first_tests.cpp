/*
 * Registers one plain test and one that is ignored with a reason.
 */
#include <test_runner/test_runner.hpp>

TEST_RUNNER_TEST(adds_numbers) {
    test_runner::assert_eq(1 + 1, 2);
}
TEST_RUNNER_TEST(later, test_runner::ignore("not ready")) {}
