#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "outcome.hpp"
#include "run_options.hpp"
#include "selection/planned_tests.hpp"
#include "test_runner/descriptor.hpp"

namespace test_runner {

// The selected tests in start order, with their ignore flags settled. It
// refers to the table it was selected from, which must outlive it.
struct TestPlan {
    PlannedTests tests;
    // Dropped by the filters, and when sharded, the other shards' tests.
    std::size_t filtered_out = 0;
    std::optional<Shard> shard;
    std::optional<std::uint64_t> shuffle_seed;
    std::size_t thread_count = 1;
};

// What selection may ask of the machine; tests pass their own.
struct SelectionContext {
    std::function<std::optional<std::uint64_t>()> system_time_ns;
    std::function<std::size_t()> logical_processors;

    [[nodiscard]] static SelectionContext process();
};

[[nodiscard]] std::variant<TestPlan, FatalError> select_tests(std::span<const TestDescriptor> table,
                                                              const RunOptions& options,
                                                              const SelectionContext& context);

}  // namespace test_runner
