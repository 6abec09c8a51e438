// The measurement engine against work whose cost is known exactly (a fake
// sample function that reports the time the work would take), the
// statistics, and how a benchmark body ends when it is measured or run once.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/bench_measure.hpp"
#include "execution/bench_run.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::BenchStats;
using test_runner::MeasureConfig;

// Work of a fixed cost per iteration; every `outlier_every`-th sample is
// `outlier_factor` times slower, as when another process takes the CPU.
struct FakeWork {
    nanoseconds per_iteration{250};
    std::uint64_t outlier_every = 0;
    std::int64_t outlier_factor = 1;
    std::uint64_t samples_taken = 0;
};

nanoseconds fake_sample(void* work, std::uint64_t iterations) {
    auto& fake = *static_cast<FakeWork*>(work);
    ++fake.samples_taken;
    nanoseconds took = fake.per_iteration * static_cast<std::int64_t>(iterations);
    if (fake.outlier_every != 0 && fake.samples_taken % fake.outlier_every == 0) {
        took *= fake.outlier_factor;
    }
    return took;
}

}  // namespace

TEST_RUNNER_TEST(median_and_deviation_of_samples) {
    struct Case {
        std::vector<double> values;
        double median;
        double deviation;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{5}, 5, 0},
        {{1, 2, 3, 4}, 2.5, 1},
        {{1, 2, 3, 100, 200}, 3, 2},
        // Outliers are kept, and move neither figure.
        {{10, 10, 10, 10, 1000, 5000}, 10, 0},
    };
    for (const Case& c : cases) {
        const test_runner::Spread spread = test_runner::median_and_deviation(c.values);
        assert_eq(spread.median, c.median);
        assert_eq(spread.deviation, c.deviation);
    }
}

// Calibration reaches a sample of about 1 ms, warm-up runs to 100 ms, then
// 100 samples of the recalibrated size are recorded.
TEST_RUNNER_TEST(samples_take_a_measurable_time) {
    FakeWork work;
    const BenchStats stats = test_runner::measure_work(&fake_sample, &work, MeasureConfig{});
    assert_eq(stats.median_ns, 250.0);
    assert_eq(stats.deviation_ns, 0.0);
    assert_eq(stats.samples, std::size_t{100});
    assert_eq(stats.iterations_per_sample, std::uint64_t{4000});  // 1 ms of 250 ns
    assert_eq(stats.total, nanoseconds(100ms));
    // 5 calibration samples (1, 10, 100, 1000, then 4800 iterations) and
    // warm-up samples until 100 ms had run.
    assert_eq(work.samples_taken, std::uint64_t{5 + 83 + 100});
}

TEST_RUNNER_TEST(outliers_leave_the_median_in_place) {
    FakeWork work;
    work.outlier_every = 7;
    work.outlier_factor = 40;
    const BenchStats stats = test_runner::measure_work(&fake_sample, &work, MeasureConfig{});
    assert_eq(stats.deviation_ns, 0.0);
    // The recalibration from the warm-up's median ignored the outliers too.
    assert_eq(stats.iterations_per_sample, std::uint64_t{4000});
    assert_eq(stats.median_ns, 250.0);
}

// No sample starts once the cap has run out; a single iteration past the cap
// is measured once, from its calibration sample.
TEST_RUNNER_TEST(the_cap_bounds_a_slow_benchmark) {
    struct Case {
        nanoseconds per_iteration;
        std::size_t samples;
        nanoseconds total;
    };
    const Case cases[] = {
        {2s, 2, 4s},   // calibrated at 2 s, sampled at 2 s and 4 s, stopped at 6 s
        {10s, 1, 10s}  // the calibration sample alone
    };
    for (const Case& c : cases) {
        FakeWork work;
        work.per_iteration = c.per_iteration;
        const BenchStats stats = test_runner::measure_work(&fake_sample, &work, MeasureConfig{});
        assert_eq(stats.samples, c.samples);
        assert_eq(stats.total, c.total);
        assert_eq(stats.iterations_per_sample, std::uint64_t{1});
        assert_eq(stats.median_ns, static_cast<double>(c.per_iteration.count()));
    }
}

TEST_RUNNER_TEST(measurements_round_to_whole_nanoseconds_with_throughput) {
    BenchStats stats;
    stats.median_ns = 1e9 - 0.4;
    stats.deviation_ns = 2.5;
    stats.total = 3s;
    const test_runner::BenchMeasurement measured = test_runner::to_measurement(stats, 1 << 20);
    assert_eq(measured.median, nanoseconds(1'000'000'000));
    assert_eq(measured.deviation, nanoseconds(3));
    assert_eq(measured.total, nanoseconds(3s));
    assert_eq(measured.mib_per_second, std::optional<double>(1.0));
    assert_eq(test_runner::to_measurement(stats, 0).mib_per_second, std::optional<double>());
    stats.median_ns = 0;
    assert_eq(test_runner::to_measurement(stats, 1 << 20).mib_per_second, std::optional<double>());
}

namespace {

// Wide enough that work folded over a whole sample cannot wrap it round.
std::uint64_t work_runs = 0;

void counts_runs(test_runner::Bencher& bencher) {
    bencher.iter([] { ++work_runs; });
}
void fails_in_its_work(test_runner::Bencher& bencher) {
    bencher.iter([] { test_runner::assert_eq(1, 2); });
}
void never_iterates(test_runner::Bencher& /*bencher*/) {}

test_runner::TestDescriptor benchmark(std::string_view name, test_runner::BenchFn fn,
                                      test_runner::TestFn as_test) {
    return test_runner::TestDescriptor{.name = name,
                                       .source_file = "b.cpp",
                                       .start_line = 3,
                                       .start_col = 6,
                                       .end_line = 3,
                                       .end_col = 10,
                                       .test_fn = as_test,
                                       .bench_fn = fn};
}

// Small enough to keep the test quick.
const MeasureConfig quick{1us, 0ns, 5, 50ms};

}  // namespace

TEST_RUNNER_TEST(a_benchmark_run_as_a_test_runs_its_work_once) {
    auto test = benchmark("counts_runs", &counts_runs, &test_runner::bench_test_fn<&counts_runs>);
    test.bench_fn = nullptr;  // as selection leaves it when nothing is measured
    work_runs = 0;
    std::optional<test_runner::BenchMeasurement> measured;
    const test_runner::BodyOutcome outcome = test_runner::run_body(test, measured, quick);
    assert_true(!outcome.failed, "passes");
    assert_true(!measured.has_value(), "nothing measured");
    assert_eq(work_runs, std::uint64_t{1});
}

// A broken benchmark fails both as a test and when measured; one that never
// hands over its work fails when measured, as there is nothing to report.
TEST_RUNNER_TEST(broken_benchmarks_fail) {
    struct Case {
        test_runner::TestDescriptor test;
        bool measure;
        std::string message;
    };
    const Case cases[] = {
        {benchmark("fails", &fails_in_its_work, &test_runner::bench_test_fn<&fails_in_its_work>),
         false, "assertion `left == right` failed\n  left: 1\n right: 2"},
        {benchmark("fails", &fails_in_its_work, &test_runner::bench_test_fn<&fails_in_its_work>),
         true, "assertion `left == right` failed\n  left: 1\n right: 2"},
        {benchmark("idle", &never_iterates, &test_runner::bench_test_fn<&never_iterates>), true,
         "the benchmark did not call Bencher::iter, so nothing was measured"},
    };
    for (Case c : cases) {
        if (!c.measure) {
            c.test.bench_fn = nullptr;
        }
        std::optional<test_runner::BenchMeasurement> measured;
        const test_runner::BodyOutcome outcome = test_runner::run_body(c.test, measured, quick);
        assert_true(outcome.failed, "fails");
        assert_eq(outcome.message, c.message);
        assert_true(!measured.has_value(), "nothing measured");
        const test_runner::TestResult result =
            test_runner::settle_run(c.test, outcome, measured, std::nullopt, std::nullopt);
        assert_eq(result.kind == test_runner::ResultKind::failed, true);
    }
}

// A measured benchmark reports its measurement, even under a time limit it
// took longer than: limits are for tests.
TEST_RUNNER_TEST(a_measured_benchmark_gives_a_bench_result) {
    const auto test = benchmark("counts_runs", &counts_runs, nullptr);
    work_runs = 0;
    std::optional<test_runner::BenchMeasurement> measured;
    const test_runner::BodyOutcome outcome = test_runner::run_body(test, measured, quick);
    assert_true(!outcome.failed, "passes");
    assert_true(measured.has_value(), "measured");
    assert_true(work_runs > 5, "the work ran for every sample");
    assert_true(work_runs < 100'000'000, "calibration stopped at a plausible sample size");
    test_runner::TimeOptions limits;
    limits.error_on_excess = true;
    const test_runner::TestResult result =
        test_runner::settle_run(test, outcome, measured, nanoseconds(1h), limits);
    assert_eq(result.kind == test_runner::ResultKind::bench, true);
    assert_eq(result.bench->median, measured->median);
}

// black_box gives back what it is given: an lvalue as itself, an rvalue by
// value, so it can stand in any expression.
TEST_RUNNER_TEST(black_box_returns_its_argument) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
        sum += test_runner::black_box(i);
    }
    assert_eq(sum, std::uint64_t{6});
    int value = 7;
    assert_true(&test_runner::black_box(value) == &value, "an lvalue comes back as itself");
    assert_eq(test_runner::black_box(std::string("moved")), std::string("moved"));
}

// Work that returns nothing is kept in an optimised build too: were it
// folded away, calibration would climb to samples of 2^40 iterations taking
// no time. An increment can cost a single cycle, which reports round to
// 0 ns/iter on a fast machine, so the unrounded median is checked.
TEST_RUNNER_TEST(work_that_returns_nothing_is_measured) {
    std::uint64_t counter = 0;
    auto work = [&counter] { ++counter; };
    const BenchStats stats =
        test_runner::measure_work(&test_runner::detail::run_sample<decltype(work)>, &work, quick);
    assert_true(stats.median_ns > 0.0, "a time per iteration above 0 ns");
    assert_true(stats.iterations_per_sample < 100'000'000,
                "calibration stopped at a plausible sample size");
    assert_true(counter >= stats.iterations_per_sample * stats.samples,
                "every recorded iteration ran the work");
}
