#pragma once

// The runner's side of the checks that keep going (expect_eq and the like):
// they record failures on the test's thread, and the runner collects them
// when the body ends.

#include <string>
#include <vector>

#include "test_runner/call_site.hpp"

namespace test_runner {

struct RecordedCheck {
    std::string message;  // with its context lines
    SourcePosition position;
};

// Forgets the failed checks recorded on this thread.
void reset_checks();

// The failed checks recorded on this thread, in order; forgets them.
[[nodiscard]] std::vector<RecordedCheck> take_checks();

}  // namespace test_runner
