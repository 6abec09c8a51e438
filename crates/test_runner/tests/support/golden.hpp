#pragma once

// Expected texts kept in tests/data/, compared whole. Run a test executable
// with UPDATE_GOLDEN=1 to write what it produced instead (re-approval after
// an intended change); review the diff before committing it.

#include <string>
#include <string_view>

#include "test_runner/assert.hpp"

namespace test_support {

// Durations replaced by fixed placeholders, so runs compare byte for byte:
// "finished in 0.31s" -> "finished in N.NNs", " <0.012s>" -> " <N.NNNs>",
// "exec_time": 0.0123 -> "exec_time": N, time="0.5" -> time="N" (a time of
// exactly 0, written when no time was measured, stays as it is).
[[nodiscard]] std::string normalize_durations(std::string_view text);

// `text`, written as Linux prints it, as this platform prints it: on Windows
// the project's source paths ("crates/...") are joined with backslashes,
// escaped when `in_json`. The expected texts are kept in Linux form.
[[nodiscard]] std::string as_printed(std::string text, bool in_json = false);

// The directory the expected texts of this support library are kept in
// (each library built with test_runner_add_test_support names its own).
[[nodiscard]] std::string_view data_dir();

// The expected text stored as tests/data/`name`.
[[nodiscard]] std::string read_golden(std::string_view name);

// Fails unless `actual` equals the stored text `name`, showing both.
void check_golden(std::string_view name, std::string_view actual,
                  test_runner::CallSite site = test_runner::CallSite::current());

}  // namespace test_support
