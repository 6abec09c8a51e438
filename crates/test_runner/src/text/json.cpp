// Placeholder: quotes and backslashes only, until the full escaper lands.
#include "text/json.hpp"

#include <charconv>

namespace test_runner {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string json_seconds(double seconds) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace test_runner
