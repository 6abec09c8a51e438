/*
 * Runs a test body, or measures it when it is a benchmark, and then turns the outcome into a
 * result. `run_body` fills `measured` only for a benchmark that neither failed nor was skipped,
 * and `settle_run` takes its presence as the sign to bypass the usual settling.
 */
#include "execution/bench_run.hpp"

#include <string>

namespace test_runner {

BodyOutcome run_body(const TestDescriptor& test, std::optional<BenchMeasurement>& measured,
                     const MeasureConfig& config) {
    // Cleared first, so no earlier value survives a plain test or a failed benchmark.
    measured.reset();
    if (!is_benchmark(test)) {
        return call_test_fn(test);
    }
    MeasuringDriver driver(config);
    Bencher bencher(driver);
    BodyOutcome outcome = call_guarded(test, [&]() -> std::optional<std::string> {
        test.bench_fn(bencher);
        if (!driver.stats()) {
            return "the benchmark did not call Bencher::iter, so nothing was measured";
        }
        return std::nullopt;
    });
    // Reading `*driver.stats()` relies on the message returned above making the outcome a failed
    // one.
    if (!outcome.failed && !outcome.skipped) {
        measured = to_measurement(*driver.stats(), bencher.bytes());
    }
    return outcome;
}

TestResult settle_run(const TestDescriptor& test, const BodyOutcome& outcome,
                      const std::optional<BenchMeasurement>& measured,
                      std::optional<std::chrono::nanoseconds> exec_time,
                      const std::optional<TimeOptions>& time_options) {
    // A benchmark that is expected to fail but returned normally goes to `settle_result` despite
    // its measurement.
    if (measured && !outcome.failed && test.should_fail.mode == ShouldFailMode::no) {
        return {ResultKind::bench, {}, measured};
    }
    return settle_result(test, outcome, exec_time, time_options);
}

}  // namespace test_runner
