// Selection of a large table: filters, a skip filter, the ignored mode and a
// seeded shuffle over 100,000 descriptors.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "selection/select.hpp"

namespace {

// The names are completed before the first descriptor is built from them, so no growth of that
// vector can move a string while descriptors are being made.
struct GeneratedTable {
    std::vector<std::string> names;
    std::vector<test_runner::TestDescriptor> tests;
};

GeneratedTable generate(std::size_t count) {
    GeneratedTable table;
    table.names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Index 110 gives "module_13::case_110_slow", since 110 % 97 is 13 and 110 is a multiple
        // of 10.
        table.names.push_back("module_" + std::to_string(i % 97) + "::case_" + std::to_string(i) +
                              (i % 10 == 0 ? "_slow" : ""));
    }
    table.tests.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Multiples of 50 are also multiples of 10, so each ignored test has a "_slow" name too.
        table.tests.push_back(test_runner::TestDescriptor{
            .name = table.names[i], .ignore = i % 50 == 0, .source_file = "bench/selection.cpp"});
    }
    return table;
}

// Constant answers, 1 and 2, keep the selection's inputs the same on every host.
test_runner::SelectionContext fixed_machine() {
    return test_runner::SelectionContext{[] { return std::optional<std::uint64_t>(1); },
                                         [] { return std::size_t{2}; }};
}

void select_filtered_and_shuffled(benchmark::State& state) {
    const GeneratedTable table = generate(static_cast<std::size_t>(state.range(0)));
    test_runner::RunOptions options;
    // As text, "module_1" also begins module_10 to module_19, and "module_5" module_50 to
    // module_59: 22 of the 97 module names.
    options.filters = {"module_1", "module_5"};
    options.skip = {"_slow"};
    options.ignored = test_runner::IgnoredMode::include;
    options.shuffle_seed = 42;
    const test_runner::SelectionContext context = fixed_machine();
    // Table, options and context are built before the loop, so their cost stays out of the timing.
    for (auto _ : state) {
        auto plan = test_runner::select_tests(table.tests, options, context);
        benchmark::DoNotOptimize(plan);
    }
    // Counts the descriptors offered, not those selected, so the rates of both benchmarks compare
    // directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Sets the seed alone, which leaves the name filters out of the measured work.
void select_all_shuffled(benchmark::State& state) {
    const GeneratedTable table = generate(static_cast<std::size_t>(state.range(0)));
    test_runner::RunOptions options;
    options.shuffle_seed = 42;
    const test_runner::SelectionContext context = fixed_machine();
    for (auto _ : state) {
        auto plan = test_runner::select_tests(table.tests, options, context);
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(select_filtered_and_shuffled)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(select_all_shuffled)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
