#pragma once

// Where a test body would run: a benchmark that is to be measured is
// measured instead of run once.

#include <chrono>
#include <optional>

#include "execution/bench_measure.hpp"
#include "execution/outcome.hpp"

namespace test_runner {

// Runs the test function, or measures the benchmark function when the
// descriptor is a benchmark (selection has turned benchmarks that are not to
// be measured into plain tests). `measured` receives the measurement.
[[nodiscard]] BodyOutcome run_body(const TestDescriptor& test,
                                   std::optional<BenchMeasurement>& measured,
                                   const MeasureConfig& config = {});

// settle_result, except that a measured benchmark whose function returned
// normally gives its measurement: time limits do not apply to it.
[[nodiscard]] TestResult settle_run(const TestDescriptor& test, const BodyOutcome& outcome,
                                    const std::optional<BenchMeasurement>& measured,
                                    std::optional<std::chrono::nanoseconds> exec_time,
                                    const std::optional<TimeOptions>& time_options);

}  // namespace test_runner
