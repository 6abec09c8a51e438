#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"

namespace test_runner {

// Positions of the capabilities the runner uses, in the order compiled
// descriptions store them.
namespace terminfo_cap {
inline constexpr std::size_t max_colors = 13;           // number
inline constexpr std::size_t exit_attribute_mode = 39;  // string: sgr0
inline constexpr std::size_t set_attributes = 131;      // string: sgr
inline constexpr std::size_t orig_pair = 297;           // string: op
inline constexpr std::size_t set_a_foreground = 359;    // string: setaf
inline constexpr std::size_t set_a_background = 360;    // string: setab
}  // namespace terminfo_cap

// The standard capabilities of a compiled terminal description. Absent and
// cancelled capabilities are left out; user-defined capabilities are not read.
struct TermInfo {
    std::vector<std::string> names;  // the "|"-separated names, primary first
    std::vector<bool> booleans;
    std::vector<std::optional<std::int32_t>> numbers;
    std::vector<std::optional<std::string>> strings;

    [[nodiscard]] std::optional<std::int32_t> number(std::size_t index) const;
    [[nodiscard]] const std::optional<std::string>& string(std::size_t index) const;
};

// Reads a compiled description in either the 16-bit or the 32-bit number
// format; nothing when the bytes are not one. Never reads out of bounds.
[[nodiscard]] std::optional<TermInfo> parse_terminfo(std::span<const std::byte> bytes);
[[nodiscard]] std::optional<TermInfo> parse_terminfo(std::string_view bytes);

// Reads a whole file; nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The files that may hold the description of terminal `name`, in the order
// they are tried. Empty when the name could leave the directory it is looked
// up in.
[[nodiscard]] std::vector<std::string> terminfo_candidates(std::string_view name,
                                                           const Environment& env);

// The bytes of the first readable description file of the terminal named by
// TERM; nothing when TERM is unset or no file is found.
[[nodiscard]] std::optional<std::string> find_terminfo_file(const Environment& env,
                                                            const FileReader& read);

}  // namespace test_runner
