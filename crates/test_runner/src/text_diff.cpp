// The line diff failure messages of multi-line texts end with.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/assert.hpp"
#include "test_runner/line_diff.hpp"

namespace test_runner::detail {

namespace {

// Unchanged lines shown around each change.
constexpr std::size_t context_lines = 2;
// Beyond this many cells (16 MB of them) the longest common subsequence is
// not searched: the differing middle shows as removed, then added.
constexpr std::size_t max_table_cells = 4'000'000;

// Gives one line more than there are line feeds: "a\n" becomes "a" and "", so a missing final line
// feed shows up as a difference. The lines are views into text, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

// Edits run from top to bottom. Indexes count from 0 in the full inputs, not in the trimmed
// middle, hence the prefix added throughout.
std::vector<LineEdit> line_edits(const std::vector<std::string_view>& left,
                                 const std::vector<std::string_view>& right) {
    std::size_t prefix = 0;
    while (prefix < left.size() && prefix < right.size() && left[prefix] == right[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // The suffix may use only what the prefix left over, or a line would count twice: for "a"
    // against "a", "a" the prefix takes 1, the suffix 0, and one added line remains.
    while (suffix < left.size() - prefix && suffix < right.size() - prefix &&
           left[left.size() - 1 - suffix] == right[right.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::size_t n = left.size() - prefix - suffix;
    const std::size_t m = right.size() - prefix - suffix;
    std::vector<LineEdit> edits;
    for (std::size_t i = 0; i < prefix; ++i) {
        edits.push_back({' ', i, i});
    }
    // The extra row and column stay zero and stand for an exhausted side, so the recurrence needs
    // no edge checks.
    if ((n + 1) * (m + 1) <= max_table_cells) {
        // lcs[i][j]: longest common subsequence of the middles from i and j
        // on; no longer than the table has cells, so 32 bits hold it.
        std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
            return lcs[i * (m + 1) + j];
        };
        // Filled from the end backwards, because each cell depends on the ones below and to the
        // right.
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                at(i, j) = left[prefix + i] == right[prefix + j]
                               ? at(i + 1, j + 1) + 1
                               : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && left[prefix + i] == right[prefix + j]) {
                edits.push_back({' ', prefix + i++, prefix + j++});
            } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
                edits.push_back({'-', prefix + i++, prefix + j});
            } else {
                edits.push_back({'+', prefix + i, prefix + j++});
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            edits.push_back({'-', prefix + i, prefix + m});
        }
        for (std::size_t j = 0; j < m; ++j) {
            edits.push_back({'+', prefix + n, prefix + j});
        }
    }
    for (std::size_t k = 0; k < suffix; ++k) {
        edits.push_back({' ', prefix + n + k, prefix + m + k});
    }
    return edits;
}

// For a, b, c against a, x, c the edits are " a", "-b", "+x", " c", under the header "@@ -1,3 +1,3
// @@". Equal texts with several lines give the title line and no hunks.
std::string text_diff(std::string_view left, std::string_view right) {
    if (left.find('\n') == std::string_view::npos && right.find('\n') == std::string_view::npos) {
        return {};
    }
    const std::vector<std::string_view> left_lines = split_lines(left);
    const std::vector<std::string_view> right_lines = split_lines(right);
    const std::vector<LineEdit> edits = line_edits(left_lines, right_lines);
    std::string out = "\ndiff (-left +right):";
    std::size_t k = 0;
    while (k < edits.size()) {
        if (edits[k].op == ' ') {
            ++k;
            continue;
        }
        // A hunk: the changes from k on, merged while fewer than twice the
        // context lines separate them, with the context around.
        const std::size_t begin = k >= context_lines ? k - context_lines : 0;
        std::size_t end = k;
        std::size_t kept_run = 0;
        for (std::size_t e = k; e < edits.size(); ++e) {
            if (edits[e].op != ' ') {
                end = e + 1;
                kept_run = 0;
            } else if (++kept_run > 2 * context_lines) {
                break;
            }
        }
        end = std::min(edits.size(), end + context_lines);
        std::size_t left_count = 0;
        std::size_t right_count = 0;
        for (std::size_t e = begin; e < end; ++e) {
            // Context lines count on both sides, removed lines only on the left and added lines
            // only on the right.
            left_count += edits[e].op != '+' ? 1 : 0;
            right_count += edits[e].op != '-' ? 1 : 0;
        }
        out += "\n@@ -" + std::to_string(edits[begin].left + 1) + "," + std::to_string(left_count) +
               " +" + std::to_string(edits[begin].right + 1) + "," + std::to_string(right_count) +
               " @@";
        for (std::size_t e = begin; e < end; ++e) {
            out += '\n';
            out += edits[e].op;
            out += edits[e].op == '+' ? right_lines[edits[e].right] : left_lines[edits[e].left];
        }
        // Resumes after the trailing context. At least five unchanged lines precede the next
        // change, so its leading context cannot repeat lines already printed.
        k = end;
    }
    return out;
}

}  // namespace test_runner::detail
