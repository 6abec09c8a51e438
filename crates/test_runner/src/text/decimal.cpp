#include "text/decimal.hpp"

namespace test_runner::detail {

ParsedNumber parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) {
        return {std::nullopt, number_empty};
    }
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    // A lone sign has no digits to be empty of: it is a bad digit.
    if (digits.empty()) {
        return {std::nullopt, number_invalid_digit};
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return {std::nullopt, number_invalid_digit};
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) {
            return {std::nullopt, number_too_large};
        }
        value = value * 10 + digit;
    }
    return {value, {}};
}

}  // namespace test_runner::detail
