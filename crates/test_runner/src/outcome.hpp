#pragma once

#include <string>

namespace test_runner {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 101;

// A wrong command line: printed as "error: " + message.
struct CliError {
    std::string message;
};

// A fatal error of the main thread before the run starts.
struct FatalError {
    std::string message;
};

}  // namespace test_runner
