#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_runner/descriptor.hpp"

namespace test_runner {

enum class IgnoredMode : std::uint8_t { include, normal, only };
enum class ColorMode : std::uint8_t { automatic, always, never };
enum class OutputFormat : std::uint8_t { pretty, terse, json, junit };

// Warn and critical execution times of one test kind.
struct TimeThreshold {
    std::chrono::nanoseconds warn;
    std::chrono::nanoseconds critical;
};

struct TimeOptions {
    bool error_on_excess = false;  // --ensure-time
    TimeThreshold unit = {std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration = {std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold doctest = {std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

    // The thresholds of a kind; unknown kinds get fixed generous limits.
    [[nodiscard]] TimeThreshold threshold(TestKind kind) const;
};

// Everything the command line and the environment settle for one run. Built
// once by parse_options and never changed afterwards.
struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored = IgnoredMode::normal;
    bool run_tests = true;
    bool bench_benchmarks = false;
    std::optional<std::string> logfile;
    bool nocapture = false;
    ColorMode color = ColorMode::automatic;
    OutputFormat format = OutputFormat::pretty;
    bool show_output = false;
    std::optional<std::size_t> test_threads;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<TimeOptions> time_options;
    bool fail_fast = false;
    bool exclude_should_fail = false;
    bool force_run_in_process = false;
};

}  // namespace test_runner
