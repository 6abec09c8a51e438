/*
 * Wraps text in a role's start bytes and the shared reset, or copies it unchanged when the reset
 * is empty.
 */
#include "terminal/palette.hpp"

namespace test_runner {

std::string Palette::paint(ColorRole role, std::string_view text) const {
    if (!enabled()) {
        return std::string(text);
    }
    const std::string& on = start[static_cast<std::size_t>(role)];
    std::string out;
    out.reserve(on.size() + text.size() + reset.size());
    out.append(on).append(text).append(reset);
    return out;
}

}  // namespace test_runner
