/*
 * Splits text, describes customers and averages numbers, then checks the results with matchers.
 * Matchers take other matchers or plain values as arguments, so one statement can describe a whole
 * container, a single field or the value inside an optional.
 */
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <test_runner/matchers.hpp>
#include <test_runner/test_runner.hpp>

using namespace test_runner;

std::vector<std::string> split(const std::string& text, char separator) {
    // Starting with one part keeps back() valid; a trailing separator leaves an empty last part.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

struct Customer {
    std::string name;
    std::optional<std::string> email;
};

double mean(const std::vector<double>& values) {
    // The 0.0 start keeps the sum in double; an int 0 would truncate at each step. An empty vector
    // gives 0.0 / 0.0, which is NaN.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

TEST_RUNNER_TEST(splits_on_commas) {
    const std::vector<std::string> words = split("tea,jam,bread", ',');
    assert_that(words, elements_are("tea", "jam", "bread"));
    assert_that(words, unordered_elements_are("bread", starts_with("j"), "tea"));
    assert_that(words, contains(ends_with("ad")));
    assert_that(words, each(not_(is_empty())));
    assert_that(words, size_is(lt(5)));
}

TEST_RUNNER_TEST(keeps_customers) {
    const Customer ada{"Ada", "ada@example.com"};
    expect_that(ada, field("email", &Customer::email, has_value(ends_with("@example.com"))));
    expect_that(ada.name, any_of("Ada", "Grace"));
    expect_that(ada.email, has_value(matches_regex("[a-z]+@[a-z.]+")));
}

TEST_RUNNER_TEST(averages) {
    expect_that(mean({1, 2, 4}), within_abs(2.33, 0.01));
    expect_that(mean({0.1, 0.2}), within_rel(0.15, 1e-12));
    expect_that(0.1 + 0.2, within_ulps(0.3));
}
