#include "selection/select.hpp"

#include <algorithm>

#include "platform/platform.hpp"
#include "selection/filter.hpp"
#include "selection/shuffle.hpp"
#include "selection/thread_count.hpp"

namespace test_runner {

SelectionContext SelectionContext::process() {
    return SelectionContext{&platform::system_time_ns, &platform::logical_processors};
}

std::variant<TestPlan, FatalError> select_tests(std::span<const TestDescriptor> table,
                                                const RunOptions& options,
                                                const SelectionContext& context) {
    TestPlan plan;
    Selection selection = filter_tests(table, options);
    plan.tests = std::move(selection.tests);
    plan.filtered_out = selection.filtered_out;

    // The share is taken from the selection in table order, before any
    // shuffle: every machine then agrees on it, even when each draws a seed
    // of its own from its clock.
    if (options.engine.shard) {
        const Shard shard = *options.engine.shard;
        std::vector<const TestDescriptor*>& order = plan.tests.order();
        std::vector<const TestDescriptor*> share;
        for (std::size_t i = shard.index; i < order.size(); i += shard.total) {
            share.push_back(order[i]);
        }
        plan.filtered_out += order.size() - share.size();
        order = std::move(share);
        plan.shard = shard;
    }

    plan.shuffle_seed = options.shuffle_seed;
    if (!plan.shuffle_seed && options.shuffle) {
        plan.shuffle_seed = context.system_time_ns ? context.system_time_ns() : std::nullopt;
        if (!plan.shuffle_seed) {
            return FatalError{"Failed to get system time"};
        }
    }
    if (plan.shuffle_seed) {
        shuffle_tests(plan.tests.order(), *plan.shuffle_seed);
    }

    // A listing runs nothing, so a bad TEST_THREADS does not stop it.
    if (!options.list) {
        auto count = resolve_thread_count(options, context);
        if (auto* error = std::get_if<FatalError>(&count)) {
            return std::move(*error);
        }
        plan.thread_count = std::get<std::size_t>(count);
        // A measurement shares the CPU with nothing else the run starts.
        if (std::any_of(plan.tests.begin(), plan.tests.end(), is_benchmark)) {
            plan.thread_count = 1;
        }
    }
    return plan;
}

}  // namespace test_runner
