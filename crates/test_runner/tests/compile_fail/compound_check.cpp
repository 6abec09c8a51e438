// Two comparisons joined in one expression check: only the first would be
// shown, so it does not compile, and says what to write instead.

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(compound) {
    const int a = 1;
    const int b = 2;
    TEST_RUNNER_CHECK(a == 1 && b == 2);
}
