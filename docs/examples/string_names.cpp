/*
 * Names one test with a string and runs a tagged one for int and double.
 */
#include <test_runner/test_runner.hpp>

TEST_RUNNER_TEST("adds two numbers, as written") {
    TEST_RUNNER_CHECK(2 + 2 == 4);
}

TEST_RUNNER_TYPED_TEST_WITH(doubles, T, (int, double), test_runner::tags("math")) {
    TEST_RUNNER_CHECK(T{2} * 2 == T{4});
}
