#pragma once

#include <chrono>
#include <functional>

#include "events/recorder.hpp"
#include "run_options.hpp"
#include "selection/select.hpp"

namespace test_runner {

struct ExecutionConfig {
    // A test still running this long after it started gets one notice (only
    // with more than one thread). A parameter so tests can use milliseconds.
    std::chrono::milliseconds timeout_notice = std::chrono::seconds(60);
    // In the child of an isolated run: told, when the process ends under the
    // run, whether the test that ended it was found and reported.
    std::function<void(bool found)> closed_early = {};
    // In the child of an isolated run the parent keeps the time limits.
    bool stop_at_time_limits = true;
    // Every test's start is reported before the test runs, never by a
    // thread that chains on from the test before it: a process that dies
    // then always names the test that was running (used when several tests
    // run one at a time to find which of them ends a process).
    bool report_start_first = false;
    // In the child of an isolated run: a failed test with tries left is not
    // tried again here; the run starts no further test, so that the parent
    // can run it again in a fresh process.
    bool retry_in_fresh_process = false;
    // In the child of an isolated run: told, on a test thread, of each test
    // that thread is about to start after its own (its start is reported
    // later, by the main thread), so that the parent always knows which
    // tests a process that dies was running.
    std::function<void(const TestDescriptor&)> tell_chained_start = {};
    // ... and of each test whose function has returned on that thread (its
    // result is reported later, by the main thread): it runs no more.
    std::function<void(const TestDescriptor&)> tell_body_done = {};
};

struct ExecutionReport {
    // Fail-fast left tests running: the process must end without waiting.
    bool threads_left_running = false;
};

// Runs the plan: each test on a worker thread of its own, at most
// plan.thread_count at once, started in plan order, reporting each step to
// `events` from this thread only; finished tests arrive in completion order.
// What the reporters throw (IoError when a report cannot be written) passes
// through.
[[nodiscard]] ExecutionReport execute(const TestPlan& plan, const RunOptions& options,
                                      RunRecorder& events, const ExecutionConfig& config = {});

}  // namespace test_runner
