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
// What a tag expression must be, after "X is `VALUE`, " in an error.
inline constexpr std::string_view tag_expression_rule =
    "should be tags separated by commas, each one optionally preceded by `-`, and alternatives "
    "separated by `|` (a tag is made of letters, digits and `_.:/+-` and does not begin with "
    "`-`).";

// Adds the alternatives of a tag expression (`slow,-db|smoke`) to `filter`;
// false, leaving it as it was, when the expression is malformed.
[[nodiscard]] bool add_tag_expression(std::string_view expression, TagFilter& filter);

[[nodiscard]] std::optional<CliError> read_run_environment(RunOptions& options,
                                                           const Environment& env);

// MIN_STACK in bytes; nothing (the default) unless it is a number by the
// command line's rule.
[[nodiscard]] std::optional<std::size_t> parse_min_stack(std::string_view text);

// A positive number of seconds written with an optional decimal point
// ("2", "2.5", ".5"), up to nanoseconds; nothing otherwise.
[[nodiscard]] std::optional<std::chrono::nanoseconds> parse_seconds(std::string_view text);

}  // namespace test_runner::detail
