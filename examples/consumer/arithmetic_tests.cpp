#include <stdexcept>
#include <vector>

#include <test_runner/test_runner.hpp>

namespace {

int divide(int a, int b) {
    if (b == 0) {
        throw std::domain_error("division by zero");
    }
    return a / b;
}

TEST_RUNNER_TEST(divides_whole_numbers) {
    const std::vector<std::vector<int>> cases = {{6, 3, 2}, {7, 2, 3}, {-9, 3, -3}};
    for (const std::vector<int>& c : cases) {
        TEST_RUNNER_CONTEXT("dividing ", c[0], " by ", c[1]);
        test_runner::assert_eq(divide(c[0], c[1]), c[2]);
    }
}

TEST_RUNNER_TEST(division_by_zero_throws) {
    test_runner::assert_throws<std::domain_error>([] { (void)divide(1, 0); }, "by zero");
}

TEST_RUNNER_TEST(rounds_towards_infinity, test_runner::ignore("rounding mode not decided")) {
    test_runner::assert_eq(divide(7, 2), 4);
}

}  // namespace
