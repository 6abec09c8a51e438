#pragma once

// --list: prints the selected tests instead of running them.

#include "run_options.hpp"
#include "selection/select.hpp"
#include "terminal/output.hpp"

namespace test_runner {

// Writes the listing of `plan` in the format of `options` to `out`, and one
// line per listed test to `log` when given. Sink failures propagate as
// IoError.
void list_tests(const TestPlan& plan, const RunOptions& options, OutputSink& out, OutputSink* log);

}  // namespace test_runner
