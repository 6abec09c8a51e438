/*
 * Checks an integer division helper in one test: exact quotients for divisors of ten, then the
 * exception for a zero divisor.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <test_runner/test_runner.hpp>

int checked_div(int a, int b) {
    if (b == 0) {
        throw std::domain_error("division by zero");
    }
    return a / b;
}

TEST_RUNNER_TEST(divides) {
    const std::vector<int> divisors{1, 2, 5};
    for (const int d : divisors) {
        TEST_RUNNER_CONTEXT("divisor ", d);  // named by any failure in this scope
        // Multiplying back gives 10 only when d divides 10 exactly; 3 would give 9.
        test_runner::assert_eq(checked_div(10, d) * d, 10);
        test_runner::assert_ne(checked_div(10, d), 0);
        TEST_RUNNER_ASSERT(checked_div(10, d) <= 10);
    }
    test_runner::assert_throws<std::domain_error>([] { checked_div(1, 0); }, "by zero");
}
