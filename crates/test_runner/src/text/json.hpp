#pragma once

#include <string>
#include <string_view>

namespace test_runner {

// `text` as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 are replaced by U+FFFD first, so any input gives valid JSON.
[[nodiscard]] std::string json_string(std::string_view text);

// Seconds as a JSON number: the shortest decimal that reads back as the same
// double, never in exponent form, without a fraction when whole.
[[nodiscard]] std::string json_seconds(double seconds);

}  // namespace test_runner
