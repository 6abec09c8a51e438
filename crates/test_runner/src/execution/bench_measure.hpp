#pragma once

// Measuring a benchmark: calibration, warm-up, sampling and the statistics.
// The method is described in test_runner/bench.hpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "test_runner/bench.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

struct MeasureConfig {
    std::chrono::nanoseconds sample_target = std::chrono::milliseconds(1);
    std::chrono::nanoseconds warm_up = std::chrono::milliseconds(100);
    std::size_t samples = 100;
    // Of the work's own time, calibration and warm-up included.
    std::chrono::nanoseconds cap = std::chrono::seconds(5);
};

// A measurement before it is rounded for reports.
struct BenchStats {
    double median_ns = 0;               // per iteration
    double deviation_ns = 0;            // median absolute deviation, per iteration
    std::chrono::nanoseconds total{0};  // of the recorded samples
    std::size_t samples = 0;
    std::uint64_t iterations_per_sample = 0;
};

struct Spread {
    double median = 0;
    double deviation = 0;  // median absolute deviation
};

// The median of `values` (the mean of the middle two for an even count) and
// their median absolute deviation. Both are 0 for no values.
[[nodiscard]] Spread median_and_deviation(std::vector<double> values);

// Measures the work behind `sample` as configured.
[[nodiscard]] BenchStats measure_work(detail::SampleFn sample, void* work,
                                      const MeasureConfig& config);

// Rounded to whole nanoseconds, with throughput when `bytes` is not 0.
[[nodiscard]] BenchMeasurement to_measurement(const BenchStats& stats, std::uint64_t bytes);

// The driver a measuring run hands to the benchmark function.
class MeasuringDriver final : public detail::BenchDriver {
  public:
    explicit MeasuringDriver(const MeasureConfig& config) : config_(config) {}
    void measure(detail::SampleFn sample, void* work) override {
        stats_ = measure_work(sample, work, config_);
    }
    [[nodiscard]] const std::optional<BenchStats>& stats() const { return stats_; }

  private:
    MeasureConfig config_;
    std::optional<BenchStats> stats_;
};

}  // namespace test_runner
