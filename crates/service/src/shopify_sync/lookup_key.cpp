#include <array>
#include <string>
#include <string_view>

#include "linking.hpp"

namespace service::shopify_sync::detail {
namespace {

// UTF-8 encodings of every character with the Unicode White_Space property.
// Each begins with a byte that cannot continue another character, so a match
// at either end of the text is a whole character even next to invalid bytes.
constexpr std::array<std::string_view, 25> white_space = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

[[nodiscard]] std::size_t leading_white_space(std::string_view text) {
    for (const std::string_view space : white_space) {
        if (text.starts_with(space)) {
            return space.size();
        }
    }
    return 0;
}

[[nodiscard]] std::size_t trailing_white_space(std::string_view text) {
    for (const std::string_view space : white_space) {
        if (text.ends_with(space)) {
            return space.size();
        }
    }
    return 0;
}

}  // namespace

std::string lookup_key(std::string_view username) {
    for (std::size_t n = leading_white_space(username); n > 0; n = leading_white_space(username)) {
        username.remove_prefix(n);
    }
    for (std::size_t n = trailing_white_space(username); n > 0;
         n = trailing_white_space(username)) {
        username.remove_suffix(n);
    }
    std::string key(username);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return key;
}

}  // namespace service::shopify_sync::detail
