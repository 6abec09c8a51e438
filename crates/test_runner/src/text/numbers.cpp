#include "text/numbers.hpp"

#include <cstdint>
#include <string>

namespace test_runner {

std::string seconds_fixed(std::chrono::nanoseconds duration, int decimals) {
    // Rounded to the nearest unit of the last decimal, in integers so that no
    // floating-point rounding shows.
    // Nanoseconds are the finest unit there is to show.
    constexpr int max_decimals = 9;
    decimals = decimals < 0 ? 0 : (decimals > max_decimals ? max_decimals : decimals);
    std::uint64_t ns = duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
    std::uint64_t unit = 1'000'000'000;
    for (int i = 0; i < decimals; ++i) {
        unit /= 10;
    }
    const std::uint64_t scaled = (ns + unit / 2) / unit;
    std::uint64_t per_second = 1;
    for (int i = 0; i < decimals; ++i) {
        per_second *= 10;
    }
    std::string out = std::to_string(scaled / per_second);
    if (decimals > 0) {
        std::string fraction = std::to_string(scaled % per_second);
        out += '.';
        out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        out += fraction;
    }
    return out;
}

}  // namespace test_runner
