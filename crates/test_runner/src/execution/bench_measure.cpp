/*
 * Times a piece of work by running it in batches and reduces the batches to a median and a
 * deviation. `measure_work` first grows the iteration count until one batch lasts long enough,
 * then warms up and corrects that count, then records samples with the count fixed. All three
 * phases draw on one time budget, `spent`, which is checked between batches, so a batch in
 * progress can overrun the cap.
 */
#include "execution/bench_measure.hpp"

#include <algorithm>
#include <cmath>

namespace test_runner {

namespace {

using std::chrono::nanoseconds;

// Keeps a runaway calibration from overflowing the count.
constexpr std::uint64_t max_iterations = std::uint64_t{1} << 40;

// Reorders `values`, which must not be empty. After nth_element nothing before `middle` is larger
// than the element there, so the largest of that part is the lower middle: {4, 1, 3, 2} gives
// upper 3, lower 2 and the result 2.5.
double median_of(std::vector<double>& values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

// The count that makes a sample last `margin` times `target`, from one that
// took `took` for `iterations`; at most tenfold.
std::uint64_t scaled_count(std::uint64_t iterations, nanoseconds took, nanoseconds target,
                           double margin) {
    // A batch too short for the clock to see (`took` of 0) grows tenfold. Otherwise 100 iterations
    // in 50 us, with a 1 ms target and margin 1.2, want 2400 and get 1000. The minimum is taken as
    // doubles, before the cast, so a huge wish cannot overflow the integer.
    std::uint64_t next = iterations * 10;
    if (took.count() > 0) {
        const double wanted = static_cast<double>(iterations) * margin *
                              static_cast<double>(target.count()) /
                              static_cast<double>(took.count());
        next = static_cast<std::uint64_t>(std::min(wanted, static_cast<double>(next)));
    }
    return std::clamp<std::uint64_t>(next, 1, max_iterations);
}

double per_iteration(nanoseconds took, std::uint64_t iterations) {
    return static_cast<double>(took.count()) / static_cast<double>(iterations);
}

}  // namespace

Spread median_and_deviation(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    const double median = median_of(values);
    for (double& value : values) {
        value = std::abs(value - median);
    }
    return {median, median_of(values)};
}

BenchStats measure_work(detail::SampleFn sample, void* work, const MeasureConfig& config) {
    nanoseconds spent{0};
    // The latest sample, kept for when the cap leaves no time to record one.
    std::uint64_t iterations = 1;
    nanoseconds last = sample(work, iterations);
    std::uint64_t last_iterations = iterations;
    spent += last;
    // The `iterations + 1` below makes every round grow, even when scaling rounds down to the same
    // count.
    while (last < config.sample_target && spent < config.cap && iterations < max_iterations) {
        // Aim a little over the target, so noise does not leave it just short.
        iterations =
            std::max(iterations + 1, scaled_count(iterations, last, config.sample_target, 1.2));
        last = sample(work, iterations);
        last_iterations = iterations;
        spent += last;
    }

    // Time spent calibrating counts as warm-up. The condition repeats the loop's, so `warm` holds
    // at least one value when its median is taken.
    if (spent < config.warm_up && spent < config.cap) {
        std::vector<double> warm;
        while (spent < config.warm_up && spent < config.cap) {
            last = sample(work, iterations);
            last_iterations = iterations;
            spent += last;
            warm.push_back(static_cast<double>(last.count()));
        }
        // Calibration may have run cold; the warm samples' median is the
        // better estimate.
        const nanoseconds typical{std::llround(median_and_deviation(warm).median)};
        // May also lower the count: 1000 iterations typically taking 2 ms become 500 for a 1 ms
        // target. From here `iterations` can differ from the count `last` was timed with, hence
        // `last_iterations`.
        iterations = scaled_count(iterations, typical, config.sample_target, 1.0);
    }

    BenchStats stats;
    std::vector<double> times;
    while (times.size() < config.samples && spent < config.cap) {
        const nanoseconds took = sample(work, iterations);
        spent += took;
        stats.total += took;
        times.push_back(per_iteration(took, iterations));
    }
    // With a 5 s cap, a first call of 6 s leaves no time for sampling; it then becomes the only
    // sample, with 1 iteration and deviation 0.
    if (times.empty()) {
        stats.total = last;
        iterations = last_iterations;
        times.push_back(per_iteration(last, iterations));
    }
    const Spread spread = median_and_deviation(times);
    stats.median_ns = spread.median;
    stats.deviation_ns = spread.deviation;
    stats.samples = times.size();
    stats.iterations_per_sample = iterations;
    return stats;
}

BenchMeasurement to_measurement(const BenchStats& stats, std::uint64_t bytes) {
    BenchMeasurement measured;
    measured.median = nanoseconds(std::llround(stats.median_ns));
    measured.deviation = nanoseconds(std::llround(stats.deviation_ns));
    measured.total = stats.total;
    // Uses the unrounded median, so work under half a nanosecond still gets a throughput. 1048576
    // bytes in 1000000 ns give 1000 MiB/s.
    if (bytes != 0 && stats.median_ns > 0) {
        const double per_second = static_cast<double>(bytes) * 1e9 / stats.median_ns;
        // Two decimals are more than the measurement's precision.
        measured.mib_per_second = std::round(per_second / (1024.0 * 1024.0) * 100) / 100;
    }
    return measured;
}

}  // namespace test_runner
