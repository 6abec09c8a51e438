#pragma once

// Settles the run options from the scanned arguments and the environment.

#include <variant>

#include "cli/scanner.hpp"
#include "outcome.hpp"
#include "platform/environment.hpp"
#include "run_options.hpp"

namespace test_runner::detail {

// The checks run in a fixed order and the first failure wins, so a command
// line with several faults always reports the same one.
[[nodiscard]] std::variant<RunOptions, CliError, FatalError> validate_options(
    const ScannedArgs& args, const Environment& env);

}  // namespace test_runner::detail
