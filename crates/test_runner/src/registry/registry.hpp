#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "test_runner/declare.hpp"

namespace test_runner {

// The registered tests from `first` on, ordered by name, then source file,
// then position: the same order whatever the link order.
[[nodiscard]] std::vector<TestDescriptor> ordered_tests(const detail::Registration* first);

// The error for the first name that two of the tests share, in any order
// (a table already sorted by name is checked without a copy). A name selects
// a test, and results are told apart by it, so two tests of one name cannot
// both be run.
[[nodiscard]] std::optional<std::string> duplicate_name_error(
    std::span<const TestDescriptor> tests);

}  // namespace test_runner
