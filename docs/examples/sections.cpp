#include <vector>

#include <test_runner/test_runner.hpp>

// Each section runs on a vector made afresh: the body runs once for each of
// the three innermost sections, from the top.
TEST_RUNNER_TEST(a_vector) {
    std::vector<int> v{1, 2, 3};

    TEST_RUNNER_SECTION("grows") {
        v.push_back(4);
        test_runner::assert_eq(v.size(), std::size_t{4});
    }
    TEST_RUNNER_SECTION("after a clear") {
        v.clear();
        TEST_RUNNER_SECTION("is empty") {
            TEST_RUNNER_ASSERT(v.empty());
        }
        TEST_RUNNER_SECTION("grows again") {
            v.push_back(7);
            test_runner::assert_eq(v, std::vector<int>{7});
        }
    }
}
