// Placeholder until selection lands: substring filters, table order.
#include "selection/select.hpp"

#include "platform/platform.hpp"

namespace test_runner {

SelectionContext SelectionContext::process() {
    return SelectionContext{Environment::process(), &platform::system_time_ns,
                            &platform::logical_processors};
}

std::variant<TestPlan, FatalError> select_tests(std::span<const TestDescriptor> table,
                                                const RunOptions& options,
                                                const SelectionContext& context) {
    TestPlan plan;
    for (const TestDescriptor& test : table) {
        bool keep = options.filters.empty();
        for (const std::string& filter : options.filters) {
            keep = keep || test.name.find(filter) != std::string_view::npos;
        }
        if (keep) {
            plan.tests.push_back(test);
        } else {
            ++plan.filtered_out;
        }
    }
    const std::size_t cpus = context.logical_processors ? context.logical_processors() : 0;
    plan.thread_count = options.test_threads.value_or(cpus == 0 ? 1 : cpus);
    return plan;
}

}  // namespace test_runner
