// What the runner costs per trivial test: a generated table of 10,000 tests
// run end to end (selection, one thread per test, capture, pretty report into
// memory) with one thread and with the default thread count; and with a time
// limit and retries set but never used, against the same run without them,
// which shows what the two cost a test that needs neither.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run.hpp"
#include "test_runner/test_runner.hpp"

namespace {

constexpr std::size_t test_count = 10'000;

void trivial() {}

struct Table {
    std::vector<std::string> names;
    std::vector<test_runner::TestDescriptor> tests;

    Table() {
        names.reserve(test_count);
        for (std::size_t i = 0; i < test_count; ++i) {
            names.push_back("module_" + std::to_string(i % 100) + "::test_" + std::to_string(i));
        }
        for (const std::string& name : names) {
            tests.push_back({.name = name,
                             .source_file = "bench/runner_overhead.cpp",
                             .start_line = 1,
                             .start_col = 1,
                             .end_line = 1,
                             .end_col = 1,
                             .kind = test_runner::TestKind::unit,
                             .test_fn = &test_runner::test_fn<&trivial>});
        }
    }
};

const Table& table() {
    static const Table generated;
    return generated;
}

void run_table(benchmark::State& state, std::vector<std::string> args,
               std::map<std::string, std::string, std::less<>> env = {}) {
    const Table& t = table();
    const test_runner::Environment environment = test_runner::Environment::of(std::move(env));
    for (auto _ : state) {
        test_runner::StringSink out;
        test_runner::StringSink err;
        const auto exit =
            test_runner::run(args, t.tests, test_runner::RunEnvironment{environment, out, err});
        benchmark::DoNotOptimize(exit.status);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(test_count));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void one_thread(benchmark::State& state) {
    run_table(state, {"bench", "--test-threads", "1"});
}
void default_threads(benchmark::State& state) {
    run_table(state, {"bench"});
}

void limit_and_retries_set(benchmark::State& state) {
    run_table(state, {"bench"}, {{"TEST_TIME_LIMIT", "3600"}, {"TEST_RETRIES", "3"}});
}

BENCHMARK(one_thread)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(default_threads)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(limit_and_retries_set)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
