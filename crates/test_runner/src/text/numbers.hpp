#pragma once

#include <chrono>
#include <string>

namespace test_runner {

// A duration in seconds with a fixed number of decimals, as "0.012", rounded
// to the nearest last decimal. Decimals are clamped to 0..9 (nanoseconds).
[[nodiscard]] std::string seconds_fixed(std::chrono::nanoseconds duration, int decimals);

}  // namespace test_runner
