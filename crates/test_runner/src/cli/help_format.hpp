#pragma once

// The layout rules of the help output: option rows, word wrapping and the
// entries of the closing attribute section.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.hpp"

namespace test_runner::detail {

inline constexpr std::size_t description_column = 24;
inline constexpr std::size_t description_width = 54;

// Number of characters (UTF-8 code points) in `text`.
[[nodiscard]] std::size_t char_count(std::string_view text);

// `text` trimmed and cut into lines at its line breaks, each line's words
// filled greedily into output lines of at most `width` characters. A word
// longer than `width` stands alone; lines without words produce nothing.
[[nodiscard]] std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// One option's row: names and value hint, then the wrapped description at
// column 24 (on the next line when the names reach that column).
// `any_short` says whether some option of the table has a short name.
[[nodiscard]] std::string option_row(const OptionSpec& spec, bool any_short);

// "    `marker` - explanation", the explanation wrapped so that no line is
// longer than `line_width`, continuation lines aligned under its start.
// Ends with a line break.
[[nodiscard]] std::string attribute_entry(std::string_view marker, std::string_view explanation,
                                          std::size_t line_width);

}  // namespace test_runner::detail
