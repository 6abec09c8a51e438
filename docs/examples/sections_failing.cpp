/*
 * Nests sections around a small stack; the body starts again for each innermost section, so one
 * section's push or pop is not seen by another.
 */
#include <vector>

#include <test_runner/test_runner.hpp>

TEST_RUNNER_TEST(a_stack) {
    std::vector<int> stack{1, 2};

    TEST_RUNNER_SECTION("after a push") {
        stack.push_back(3);
        TEST_RUNNER_SECTION("the top is the new value") {
            test_runner::assert_eq(stack.back(), 4);
        }
        TEST_RUNNER_SECTION("it grows by one") {
            test_runner::assert_eq(stack.size(), std::size_t{3});
        }
    }
    TEST_RUNNER_SECTION("after a pop") {
        stack.pop_back();
        test_runner::assert_eq(stack.size(), std::size_t{2});
    }
}
