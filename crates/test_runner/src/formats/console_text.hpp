#pragma once

// Pieces the pretty and terse formats share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/output.hpp"
#include "terminal/palette.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// Seconds shown in the timeout notice.
inline constexpr int timeout_notice_seconds = 60;

// "\nrunning 3 tests\n", with " (shuffle seed: S)" when shuffled.
[[nodiscard]] std::string run_start_line(std::size_t test_count,
                                         std::optional<std::uint64_t> shuffle_seed);

// "test NAME has been running for over 60 seconds\n".
[[nodiscard]] std::string timeout_line(std::string_view name);

// "test NAME ... ", or "test NAME - should fail ... " for a special mode.
[[nodiscard]] std::string name_prefix(const TestDescriptor& test);

// "1234567" as "1,234,567".
[[nodiscard]] std::string grouped_digits(std::uint64_t value);

// A benchmark's measurements as the console and the log file show them:
// "1,234 ns/iter (+/- 56)", then ", 78 MB/s" (10^6 bytes) when throughput
// was measured.
[[nodiscard]] std::string measurement_text(const TestResult& result);

// What a result's retries say, after its word: " (flaky: passed on try 2)"
// when it passed after failing, " (failed 3 tries)" when every try failed,
// and nothing for a test that ran once.
[[nodiscard]] std::string tries_note(const TestResult& result);

// A titled list of tests: blocks of the non-empty outputs, then the sorted
// names.
void write_section(OutputSink& out, std::string_view title, const std::vector<NamedOutput>& tests);

// The tests a run that ended early gave up, when there are any: the title
// with the reason, then the sorted names as in a section, the first
// `not_run_names_shown` of them and a line with the count of the rest.
inline constexpr std::size_t not_run_names_shown = 20;
void write_not_run_section(OutputSink& out, const RunState& state);

// "\ntest result: ok. 3 passed; ...; finished in 0.00s\n\n".
void write_summary(OutputSink& out, const Palette& palette, const RunState& state);

}  // namespace test_runner
