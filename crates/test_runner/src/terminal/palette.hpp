#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace test_runner {

enum class ColorRole : std::uint8_t { ok, failed, ignored, bench, warn, critical };
inline constexpr std::size_t color_role_count = 6;

// The bytes that switch each role's colour on, and the reset. The default
// palette has no colour at all.
struct Palette {
    std::array<std::string, color_role_count> start{};
    std::string reset;

    [[nodiscard]] bool enabled() const { return !reset.empty(); }
    // `text`, wrapped in the role's colour when the palette has one.
    [[nodiscard]] std::string paint(ColorRole role, std::string_view text) const;
};

}  // namespace test_runner
