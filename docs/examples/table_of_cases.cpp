/*
 * Turns decimal money text into whole cents with integer arithmetic, and runs the parser over a
 * table of named cases.
 */
#include <string>
#include <string_view>

#include <test_runner/test_runner.hpp>

// Empty text gives 0. The caller has to pass digits only, since no character is checked.
int digits(std::string_view text) {
    int n = 0;
    for (const char c : text) {
        n = n * 10 + (c - '0');
    }
    return n;
}

// Cents in an amount written as "12", "12.3" or "12.30".
int parse_money(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return digits(text) * 100;
    }
    std::string fraction(text.substr(dot + 1));
    // Padding gives the digits their place value: "3" becomes "30", so "12.3" is 12 * 100 + 30 =
    // 1230.
    fraction.resize(2, '0');
    return digits(text.substr(0, dot)) * 100 + digits(fraction);
}

struct MoneyCase {
    std::string_view name;
    std::string_view text;
    int cents;
};

constexpr MoneyCase money_cases[] = {
    {"zero", "0", 0}, {"cents", "0.05", 5}, {"whole", "12", 1200}, {"tenths", "12.3", 1230}};

TEST_RUNNER_TEST_CASES(parses_money, money_cases, c) {
    test_runner::assert_eq(parse_money(c.text), c.cents);
}
