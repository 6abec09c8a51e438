/*
 * Divides integers in two ways, one answering a zero divisor with an exception and the other by
 * ending the process, and averages doubles. The tests cover ordinary results and both failure
 * paths; a rounding test is registered but ignored.
 */
#include <cstdio>
#include <cstdlib>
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

// For callers that cannot handle an exception: a zero divisor is fatal.
int divide_or_abort(int a, int b) {
    if (b == 0) {
        std::fputs("fatal: division by zero\n", stderr);
        // abort() unwinds nothing and cannot be caught as an exception, so the message has to be
        // written before it.
        std::abort();
    }
    return a / b;
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    // An empty vector gives 0.0 / 0.0, which is NaN, not an exception.
    return sum / static_cast<double>(values.size());
}

TEST_RUNNER_TEST(divides_whole_numbers) {
    // Each row is dividend, divisor and expected quotient; 7 / 2 = 3 pins down truncation.
    const std::vector<std::vector<int>> cases = {{6, 3, 2}, {7, 2, 3}, {-9, 3, -3}};
    for (const std::vector<int>& c : cases) {
        TEST_RUNNER_CONTEXT("dividing ", c[0], " by ", c[1]);
        // Every case is checked, and every failing one reported.
        test_runner::expect_eq(divide(c[0], c[1]), c[2]);
    }
}

TEST_RUNNER_TEST(mean_of_tenths) {
    test_runner::assert_float_eq(mean({0.1, 0.2, 0.3}), 0.2);
    // The mean is 7 / 3, about 2.3333, which is some 0.0033 from 2.33.
    test_runner::assert_near(mean({1, 2, 4}), 2.33, 0.01);
}

TEST_RUNNER_TEST(zero_divisor_aborts) {
    test_runner::assert_dies([] { (void)divide_or_abort(1, 0); }, "division by zero");
}

TEST_RUNNER_TEST(division_by_zero_throws) {
    test_runner::assert_throws<std::domain_error>([] { (void)divide(1, 0); }, "by zero");
}

TEST_RUNNER_TEST(rounds_towards_infinity, test_runner::ignore("rounding mode not decided")) {
    test_runner::assert_eq(divide(7, 2), 4);
}

}  // namespace
