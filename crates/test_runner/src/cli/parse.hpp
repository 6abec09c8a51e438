#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "outcome.hpp"
#include "platform/environment.hpp"
#include "run_options.hpp"

namespace test_runner {

// `--help` was given: print help_text(program) and stop.
struct HelpRequest {
    std::string program;
};

using ParseResult = std::variant<RunOptions, HelpRequest, CliError, FatalError>;

// Parses the process arguments (`args[0]` is the program path; the list may
// be empty) and reads the environment where the options say so. Never
// prints and never exits.
[[nodiscard]] ParseResult parse_options(std::span<const std::string> args, const Environment& env);

// The full help text for `program` ("..." stands in when it is empty).
[[nodiscard]] std::string help_text(std::string_view program);

}  // namespace test_runner
