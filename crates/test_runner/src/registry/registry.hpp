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

// The error for the first name that two of the `sorted` tests share.
[[nodiscard]] std::optional<std::string> duplicate_name_error(
    std::span<const TestDescriptor> sorted);

}  // namespace test_runner
