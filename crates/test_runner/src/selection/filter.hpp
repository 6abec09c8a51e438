#pragma once

// Which tests of the table take part in a run, before any reordering.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "run_options.hpp"
#include "selection/planned_tests.hpp"
#include "test_runner/descriptor.hpp"

namespace test_runner {

struct Selection {
    PlannedTests tests;  // in table order, ignore flags settled
    std::size_t filtered_out = 0;
};

// Substring match, or byte-for-byte equality with --exact; the same rule
// serves filters and skip filters.
[[nodiscard]] bool name_matches(std::string_view name, std::string_view filter, bool exact);

// Tags, filters, skip filters, --exclude-should-fail and the ignored mode, in that
// order; every test dropped on the way counts as filtered out.
// The selection refers to `table`, which must outlive it.
[[nodiscard]] Selection filter_tests(std::span<const TestDescriptor> table,
                                     const RunOptions& options);

}  // namespace test_runner
