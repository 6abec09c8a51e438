// A fixture of tests checked with matchers, passing and failing, for the
// checks of what the runner reports about them: the value, what the matcher
// expects in words, and why the value falls short.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/matchers.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::all_of;
using test_runner::assert_that;
using test_runner::contains;
using test_runner::elements_are;
using test_runner::expect_that;
using test_runner::gt;
using test_runner::lt;

struct Order {
    int id = 0;
    std::vector<std::string> items;
};
std::string display(const Order& order) {
    return "order " + std::to_string(order.id);
}

// A matcher of the user's own, with an explanation.
struct IsPalindrome {
    [[nodiscard]] bool matches(std::string_view text) const {
        return std::string(text.rbegin(), text.rend()) == text;
    }
    [[nodiscard]] std::string describe() const { return "reads the same backwards"; }
    [[nodiscard]] std::string explain(std::string_view text) const {
        return "reads " + test_runner::display_of(std::string(text.rbegin(), text.rend())) +
               " backwards";
    }
};

}  // namespace

TEST_RUNNER_TEST(matchers_pass) {
    const std::vector<int> totals{3, 5, 8};
    assert_that(totals, contains(all_of(gt(4), lt(6))));
    assert_that(totals, elements_are(3, gt(4), 8));
    assert_that(std::string("level"), IsPalindrome{});
    assert_that(std::optional<int>(2), test_runner::has_value(2));
}

TEST_RUNNER_TEST(expect_that_keeps_going) {
    const std::vector<int> totals{3, 5};
    expect_that(totals, contains(all_of(gt(5), lt(8))));
    expect_that(totals.size(), 3);
    std::cout << "the body went on to its end\n";
}

TEST_RUNNER_TEST(nested_matchers_explain) {
    const std::vector<Order> orders{{7, {"tea"}}, {8, {"tea", "jam"}}};
    assert_that(orders,
                elements_are(test_runner::field("id", &Order::id, 7),
                             test_runner::field("items", &Order::items,
                                                test_runner::each(test_runner::starts_with("t")))));
}

TEST_RUNNER_TEST(unordered_elements_fall_short) {
    assert_that(std::vector<std::string>{"jam", "tea", "jam"},
                test_runner::unordered_elements_are("tea", "jam", "bread"));
}

TEST_RUNNER_TEST(own_matcher_explains) {
    assert_that("matchers", IsPalindrome{});
}
