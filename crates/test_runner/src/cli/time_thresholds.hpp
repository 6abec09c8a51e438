#pragma once

// Warn and critical execution times, read from the environment when the run
// reports or enforces test times.

#include <string_view>
#include <variant>

#include "outcome.hpp"
#include "platform/environment.hpp"
#include "run_options.hpp"

namespace test_runner::detail {

// `value` of variable `name` as "WARN_MS,CRITICAL_MS".
[[nodiscard]] std::variant<TimeThreshold, FatalError> parse_time_threshold(std::string_view name,
                                                                           std::string_view value);

// The thresholds of every test kind; a variable that is unset or not valid
// text leaves that kind at its defaults.
[[nodiscard]] std::variant<TimeOptions, FatalError> read_time_options(bool error_on_excess,
                                                                      const Environment& env);

}  // namespace test_runner::detail
