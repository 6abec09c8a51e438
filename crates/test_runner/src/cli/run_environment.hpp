#pragma once

// The environment variables that shape a run beyond the command line: read
// here, once, into the run options.

#include <chrono>
#include <optional>

#include "outcome.hpp"
#include "platform/environment.hpp"
#include "run_options.hpp"

namespace test_runner::detail {

// Fills the environment-derived fields of `options` (thread and stack
// variables, colour and terminal variables, the test engine's protocol, the
// tag filter); a malformed shard or tag variable is an error.
[[nodiscard]] std::optional<CliError> read_run_environment(RunOptions& options,
                                                           const Environment& env);

// MIN_STACK in bytes; nothing (the default) unless it is a number by the
// command line's rule.
[[nodiscard]] std::optional<std::size_t> parse_min_stack(std::string_view text);

// A positive number of seconds written with an optional decimal point
// ("2", "2.5", ".5"), up to nanoseconds; nothing otherwise.
[[nodiscard]] std::optional<std::chrono::nanoseconds> parse_seconds(std::string_view text);

}  // namespace test_runner::detail
