#pragma once

#include <string>
#include <string_view>

namespace test_runner {

// `text` as a JSON string literal, quotes included. `text` must be valid
// UTF-8 (decode captured bytes with utf8_lossy first).
[[nodiscard]] std::string json_string(std::string_view text);

// Seconds as a JSON number: the shortest decimal that reads back as the same
// double, never in exponent form, without a fraction when whole.
[[nodiscard]] std::string json_seconds(double seconds);

}  // namespace test_runner
