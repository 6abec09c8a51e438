#include "text/json.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "text/utf8.hpp"

namespace test_runner {

std::string json_string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const std::string decoded = utf8_lossy(text);
    std::string out;
    out.reserve(decoded.size() + 2);
    out += '"';
    for (const char c : decoded) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string json_seconds(double seconds) {
    // Durations are never infinite or NaN; should one arrive, JSON has no
    // spelling for it, so it is reported as no time at all.
    if (!std::isfinite(seconds)) {
        return "0";
    }
    // Fixed form without a precision is the shortest that round-trips; the
    // largest double needs 309 digits and the smallest 326 characters.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                      std::chars_format::fixed);
    if (result.ec != std::errc{}) {
        return "0";
    }
    return std::string(buffer.data(), result.ptr);
}

}  // namespace test_runner
