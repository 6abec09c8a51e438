#pragma once

// How many tests run at once.

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "outcome.hpp"
#include "run_options.hpp"
#include "selection/select.hpp"

namespace test_runner {

// A positive decimal integer that fits std::size_t; one leading '+' is
// accepted, anything else (sign, space, zero, overflow) is not.
[[nodiscard]] std::optional<std::size_t> parse_positive_count(std::string_view text);

// --test-threads, else TEST_THREADS (as read at parse time), else the
// logical processors, else 1.
[[nodiscard]] std::variant<std::size_t, FatalError> resolve_thread_count(
    const RunOptions& options, const SelectionContext& context);

}  // namespace test_runner
