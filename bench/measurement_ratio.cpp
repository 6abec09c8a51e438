// The benchmark measurement checked against work of known relative cost: a
// chain of dependent multiply-adds, once with N steps and once with 2N. The
// second must measure between 1.6 and 2.4 times the first, taken as the
// median ratio of a few trials (each trial measures both, one after the
// other). Prints every trial and the verdict; exits with 1 outside the band.
// Built by the bench preset and run by hand: timings on a shared machine are
// no unit test.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "execution/bench_measure.hpp"
#include "test_runner/bench.hpp"

namespace {

constexpr int trials = 5;
constexpr std::uint64_t base_steps = 2000;

// Each step waits on the one before, so the time is proportional to the
// number of steps, whatever the processor overlaps.
std::uint64_t chain(std::uint64_t seed, std::uint64_t steps) {
    std::uint64_t x = seed;
    for (std::uint64_t i = 0; i < steps; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    }
    return x;
}

double measure(std::uint64_t steps) {
    test_runner::MeasuringDriver driver(test_runner::MeasureConfig{});
    test_runner::Bencher bencher(driver);
    std::uint64_t seed = 12345;
    bencher.iter([&] {
        test_runner::black_box(seed);
        return chain(seed, steps);
    });
    return driver.stats()->median_ns;
}

}  // namespace

int main() {
    std::vector<double> ratios;
    for (int trial = 1; trial <= trials; ++trial) {
        const double single = measure(base_steps);
        const double twice = measure(2 * base_steps);
        ratios.push_back(twice / single);
        std::printf("trial %d: %llu steps %.1f ns/iter, %llu steps %.1f ns/iter, ratio %.3f\n",
                    trial, static_cast<unsigned long long>(base_steps), single,
                    static_cast<unsigned long long>(2 * base_steps), twice, ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    const bool within = median >= 1.6 && median <= 2.4;
    std::printf("median ratio %.3f: %s\n", median, within ? "within 1.6-2.4" : "OUTSIDE 1.6-2.4");
    return within ? 0 : 1;
}
