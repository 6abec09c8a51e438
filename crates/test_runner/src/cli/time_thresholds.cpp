/*
 * Turns "WARN_MS,CRITICAL_MS" text from three environment variables into the time limits of a run.
 * read_time_options walks a table that pairs each variable with the field it fills and hands
 * usable text to parse_time_threshold, which splits, parses and compares the two numbers before
 * from_millis converts them. The first malformed variable ends the walk with a FatalError, so
 * partly read options are not returned.
 */
#include "cli/time_thresholds.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "text/decimal.hpp"
#include "text/utf8.hpp"

namespace test_runner::detail {

namespace {

// Milliseconds beyond what a duration can hold become its largest value, a
// limit no test reaches, instead of wrapping round to a negative time.
std::chrono::nanoseconds from_millis(std::uint64_t millis) {
    constexpr auto max_ns = std::numeric_limits<std::chrono::nanoseconds::rep>::max();
    // Dividing the limit, instead of multiplying the input, keeps the check itself from
    // overflowing. With a 64-bit count this is 9223372036854, which still converts exactly; one
    // more gives the largest duration.
    constexpr std::uint64_t max_millis = static_cast<std::uint64_t>(max_ns) / 1'000'000;
    if (millis > max_millis) {
        return std::chrono::nanoseconds::max();
    }
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(millis));
}

}  // namespace

std::variant<TimeThreshold, FatalError> parse_time_threshold(std::string_view name,
                                                             std::string_view value) {
    // Only the first comma splits: "100,200,300" gives "100" and "200,300", and the second part
    // goes to parse_unsigned whole.
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) {
        return FatalError{"Duration variable " + std::string(name) +
                          " expected to have 2 numbers separated by comma, but got " +
                          std::string(value)};
    }
    std::uint64_t millis[2] = {};
    const std::string_view parts[2] = {value.substr(0, comma), value.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        const ParsedNumber number = parse_unsigned(parts[i]);
        if (!number.value) {
            return FatalError{"Duration value in variable " + std::string(name) +
                              " is expected to be a number, but got " + std::string(parts[i])};
        }
        millis[i] = *number.value;
    }
    // Equal times pass, as in "500,500". The raw milliseconds are compared, because from_millis
    // can turn two different huge values into the same one.
    if (millis[1] < millis[0]) {
        return FatalError{"Test execution warn time should be less or equal to the critical time"};
    }
    return TimeThreshold{from_millis(millis[0]), from_millis(millis[1])};
}

std::variant<TimeOptions, FatalError> read_time_options(bool error_on_excess,
                                                        const Environment& env) {
    TimeOptions options;
    options.error_on_excess = error_on_excess;
    // The pointers aim into the local options, so each parsed threshold lands directly in its
    // field.
    const std::pair<std::string_view, TimeThreshold*> kinds[] = {
        {"TEST_TIME_UNIT", &options.unit},
        {"TEST_TIME_INTEGRATION", &options.integration},
        {"TEST_TIME_DOCTEST", &options.doctest},
    };
    for (const auto& [name, threshold] : kinds) {
        const std::optional<std::string> value = env.get(name);
        // utf8_lossy alters bytes that are not valid UTF-8, so a difference marks a value to pass
        // over without an error.
        if (!value || utf8_lossy(*value) != *value) {
            continue;
        }
        auto parsed = parse_time_threshold(name, *value);
        if (auto* error = std::get_if<FatalError>(&parsed)) {
            return std::move(*error);
        }
        *threshold = std::get<TimeThreshold>(parsed);
    }
    return options;
}

}  // namespace test_runner::detail
