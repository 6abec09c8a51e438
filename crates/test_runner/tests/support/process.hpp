#pragma once

// Runs an executable the way a user or a pipeline would and collects what it
// printed, for the tests that check output contracts from outside.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct ProcessResult {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, or 128 + signal number when killed
    // The child was still running at the deadline and was killed.
    bool deadline_passed = false;
};

struct ProcessOptions {
    // Variables set on top of a clean environment that keeps only PATH,
    // HOME and TEST_ISOLATE; an absent value removes the variable.
    std::map<std::string, std::optional<std::string>> env;
    // When set, standard output goes to this file instead of a pipe.
    std::optional<std::string> stdout_path;
    // When set, the child runs in this directory.
    std::optional<std::string> working_directory;
    // Signals the child starts with blocked, as a parent's mask would leave
    // them; otherwise none is.
    std::vector<int> blocked_signals;
};

// Options that only set environment variables on top of the clean one.
[[nodiscard]] inline ProcessOptions with_env(
    std::map<std::string, std::optional<std::string>> env) {
    return ProcessOptions{std::move(env), std::nullopt, std::nullopt, {}};
}

[[nodiscard]] ProcessResult run_process(const std::string& executable,
                                        const std::vector<std::string>& args,
                                        const ProcessOptions& options = {});

// As above, but a child still running `deadline` after its start is killed
// (SIGKILL) and the result says so: a bound for runs that must end long
// before something they could wait for, not a speed check.
[[nodiscard]] ProcessResult run_process(const std::string& executable,
                                        const std::vector<std::string>& args,
                                        const ProcessOptions& options,
                                        std::chrono::milliseconds deadline);

// The absolute path of `tool` found through PATH; fails the test, naming the
// Debian `package` that provides it, when the tool is not installed.
[[nodiscard]] std::string require_tool(std::string_view tool, std::string_view package);

}  // namespace test_support
