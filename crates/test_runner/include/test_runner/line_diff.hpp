#pragma once

// The edit script behind every line diff a failure shows: the runner's own
// and the GoogleTest layer's, each printed in its own form.

#include <cstddef>
#include <string_view>
#include <vector>

namespace test_runner::detail {

struct LineEdit {
    char op;            // ' ' kept, '-' left only, '+' right only
    std::size_t left;   // the line of `left` it stands at
    std::size_t right;  // the line of `right` it stands at
};

// The edits turning `left` into `right`, with as many lines kept as can be
// found in bounded memory: past a few million line pairs, the differing
// middle shows as removed, then added.
[[nodiscard]] std::vector<LineEdit> line_edits(const std::vector<std::string_view>& left,
                                               const std::vector<std::string_view>& right);

}  // namespace test_runner::detail
