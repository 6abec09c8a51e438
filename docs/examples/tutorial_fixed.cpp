/*
 * Computes integer percentages and checks a whole and a quarter.
 */
#include <test_runner/test_runner.hpp>

int percent(int part, int whole) {
    // Multiplying first matters: 1 / 4 * 100 would be 0.
    return part * 100 / whole;
}

TEST_RUNNER_TEST(all_is_100_percent) {
    test_runner::assert_eq(percent(7, 7), 100);
}
TEST_RUNNER_TEST(a_quarter_is_25_percent) {
    test_runner::assert_eq(percent(1, 4), 25);
}
