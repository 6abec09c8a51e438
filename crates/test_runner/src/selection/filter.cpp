/*
 * Decides which tests of a table take part in a run and settles the ignore flag and benchmark
 * function of those kept. filter_tests walks the table once and asks keeps about each test; a
 * dropped test only raises a count. A kept test joins the selection as a reference to its table
 * entry, or as a changed copy when a field must differ, so the table itself is never written.
 */
#include "selection/filter.hpp"

#include <algorithm>
#include <string>

namespace test_runner {

namespace {

// False for an empty list. That suits skip, where nothing is then dropped, but keeps has to check
// for empty filters itself, or a run without filters would keep no test.
bool matches_any(std::string_view name, const std::vector<std::string>& filters, bool exact) {
    return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
        return name_matches(name, filter, exact);
    });
}

bool has_tag(const TestDescriptor& test, std::string_view tag) {
    return std::find(test.tags.begin(), test.tags.end(), tag) != test.tags.end();
}

// An empty list on either side holds. For slow,-db a test tagged slow passes, one tagged slow and
// db fails on db, and one without tags fails for want of slow.
bool term_holds(const TestDescriptor& test, const TagTerm& term) {
    return std::all_of(term.required.begin(), term.required.end(),
                       [&](const std::string& tag) { return has_tag(test, tag); }) &&
           std::none_of(term.excluded.begin(), term.excluded.end(),
                        [&](const std::string& tag) { return has_tag(test, tag); });
}

bool tags_select(const TestDescriptor& test, const TagFilter& filter) {
    return filter.any_of.empty() ||
           std::any_of(filter.any_of.begin(), filter.any_of.end(),
                       [&](const TagTerm& term) { return term_holds(test, term); });
}

bool keeps(const TestDescriptor& test, const RunOptions& options) {
    if (!tags_select(test, options.tags)) {
        return false;
    }
    if (!options.filters.empty() && !matches_any(test.name, options.filters, options.exact)) {
        return false;
    }
    if (matches_any(test.name, options.skip, options.exact)) {
        return false;
    }
    if (options.exclude_should_fail && test.should_fail.mode != ShouldFailMode::no) {
        return false;
    }
    // In the include and normal modes an ignored test is kept as well, so it does not count as
    // filtered out.
    return options.ignored != IgnoredMode::only || test.ignore;
}

}  // namespace

bool name_matches(std::string_view name, std::string_view filter, bool exact) {
    // Without exact, an empty filter is found at position 0 and so matches every name.
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

Selection filter_tests(std::span<const TestDescriptor> table, const RunOptions& options) {
    Selection selection;
    // Regrowing a large selection costs more than reserving the whole table.
    selection.tests.reserve(table.size());
    for (const TestDescriptor& test : table) {
        if (!keeps(test, options)) {
            ++selection.filtered_out;
            continue;
        }
        // Both modes run the kept tests; the ignore message stays, as listings show it.
        const bool lift_ignore = options.ignored != IgnoredMode::normal && test.ignore;
        // Unless benchmarks are measured, a benchmark runs, lists and
        // reports as the plain test its test function makes of it.
        const bool plain_test = !options.bench_benchmarks && test.bench_fn != nullptr;
        if (!lift_ignore && !plain_test) {
            selection.tests.add_reference(test);
            continue;
        }
        TestDescriptor kept = test;
        if (lift_ignore) {
            kept.ignore = false;
        }
        if (plain_test) {
            kept.bench_fn = nullptr;
        }
        selection.tests.add_copy(kept);
    }
    return selection;
}

}  // namespace test_runner
