#pragma once

#include <chrono>

#include "execution/events.hpp"
#include "formats/formatter.hpp"
#include "formats/log_file.hpp"
#include "platform/environment.hpp"
#include "run_options.hpp"
#include "selection/select.hpp"

namespace test_runner {

struct ExecutionConfig {
    // A test still running this long after it started gets one notice (only
    // with more than one thread). A parameter so tests can use milliseconds.
    std::chrono::milliseconds timeout_notice = std::chrono::seconds(60);
};

struct ExecutionReport {
    RunState state;
    bool success = true;
    // Fail-fast left tests running: the process must end without waiting.
    bool threads_left_running = false;
};

// Runs the plan: each test on a worker thread of its own, at most
// plan.thread_count at once, started in plan order. Only this thread calls
// the formatter and the log file; it receives finished tests in completion
// order. Throws IoError when the report cannot be written.
[[nodiscard]] ExecutionReport execute(const TestPlan& plan, const RunOptions& options,
                                      Formatter& formatter, LogFile* log, const Environment& env,
                                      const ExecutionConfig& config = {});

}  // namespace test_runner
