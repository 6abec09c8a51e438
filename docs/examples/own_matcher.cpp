#include <string>
#include <vector>

#include <test_runner/matchers.hpp>
#include <test_runner/test_runner.hpp>

using namespace test_runner;

// A matcher is a class with matches() and describe(); explain() is optional
// and says why a value failed.
struct IsSorted {
    bool matches(const std::vector<int>& values) const { return first_drop(values) == 0; }
    std::string describe() const { return "is sorted"; }
    std::string explain(const std::vector<int>& values) const {
        const std::size_t at = first_drop(values);
        return "has " + display_of(values[at]) + " after " + display_of(values[at - 1]) +
               " at index " + std::to_string(at);
    }

  private:
    // The index of the first element less than the one before it, or 0.
    static std::size_t first_drop(const std::vector<int>& values) {
        for (std::size_t i = 1; i < values.size(); ++i) {
            if (values[i] < values[i - 1]) {
                return i;
            }
        }
        return 0;
    }
};

TEST_RUNNER_TEST(own_matchers_nest_like_the_runners) {
    const auto is_even = predicate([](int n) { return n % 2 == 0; }, "is even");
    assert_that(std::vector<int>{2, 4, 8}, all_of(IsSorted{}, each(is_even)));
    assert_that(std::vector<std::vector<int>>{{1, 2}, {3}}, each(IsSorted{}));
    assert_that(7, not_(is_even));
}
