#pragma once

// Unsigned decimal numbers as the command line and the environment give them.
// Every number the runner reads goes through parse_unsigned, so a value such
// as "+4" means the same in an option and in any variable.

#include <cstdint>
#include <optional>
#include <string_view>

namespace test_runner::detail {

struct ParsedNumber {
    std::optional<std::uint64_t> value;
    // Why there is no value: one of the three fixed reasons.
    std::string_view error;
};

inline constexpr std::string_view number_empty = "cannot parse integer from empty string";
inline constexpr std::string_view number_invalid_digit = "invalid digit found in string";
inline constexpr std::string_view number_too_large = "number too large to fit in target type";

// An optional leading "+", then ASCII digits only. The first fault met from
// the left decides the reason.
[[nodiscard]] ParsedNumber parse_unsigned(std::string_view text, std::uint64_t max = UINT64_MAX);

}  // namespace test_runner::detail
