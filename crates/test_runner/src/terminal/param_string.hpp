#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace test_runner {

// A parameter of a capability string: a number or a text.
using ParamValue = std::variant<std::int32_t, std::string>;

// Expansions longer than this are cut; a hostile description cannot make the
// runner build huge strings.
inline constexpr std::size_t max_expansion_size = 4096;

// Expands a parameterized capability string (the %-language of terminal
// descriptions) with up to nine parameters; missing ones are 0. Malformed
// input never fails: unknown operators are skipped, popping an empty stack
// gives 0 or the empty text, division by zero gives 0, and arithmetic wraps.
// Variables live only for this one expansion.
[[nodiscard]] std::string expand_param_string(std::string_view format,
                                              std::span<const ParamValue> params);
[[nodiscard]] std::string expand_param_string(std::string_view format,
                                              std::initializer_list<std::int32_t> numbers);

// The string without its well-formed "$<delay>" padding marks, which only
// matter to a slow terminal on a serial line.
[[nodiscard]] std::string remove_padding(std::string_view text);

}  // namespace test_runner
