/*
 * Runs one addition test for int, long and double.
 */
#include <test_runner/test_runner.hpp>

TEST_RUNNER_TYPED_TEST(adds_up, T, int, long, double) {
    test_runner::assert_eq(T(2) + T(3), T(5));
}
