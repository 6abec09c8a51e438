/*
 * Collects numbers below a limit by trial division, then checks the list and its size with
 * matchers.
 */
#include <vector>

#include <test_runner/matchers.hpp>
#include <test_runner/test_runner.hpp>

using namespace test_runner;

std::vector<int> primes_below(int limit) {
    std::vector<int> primes;
    for (int n = 1; n < limit; ++n) {
        bool prime = true;
        // Testing up to the square root is enough, because a larger factor is paired with a
        // smaller one; 9 is ruled out at d = 3.
        for (int d = 2; d * d <= n; ++d) {
            prime = prime && n % d != 0;
        }
        if (prime) {
            primes.push_back(n);
        }
    }
    return primes;
}

TEST_RUNNER_TEST(primes_below_ten) {
    const std::vector<int> primes = primes_below(10);
    expect_that(primes, elements_are(2, 3, 5, 7));
    expect_that(primes, each(gt(1)));
    expect_that(primes, contains(all_of(gt(7), lt(10))));
    expect_that(primes.size(), 4);
}
