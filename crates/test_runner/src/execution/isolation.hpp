#pragma once

// Isolated runs (TEST_ISOLATE=1): the suite runs in a child process, a new
// start of this same executable, which sends its events back over a pipe;
// this process turns them into the run's events, so every report is written
// here exactly as in a run without isolation. When a child dies, the test
// that ended it fails with its signal or status, and a fresh child goes on
// with the tests not yet finished, those that ran beside it included. A
// test past its time limit is stopped by killing its child.
//
// The child learns its channel, which tests of the plan to run and the
// shuffle seed from one environment variable (isolated_child_variable).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "events/recorder.hpp"
#include "execution/execute.hpp"

namespace test_runner {

// The parent's side. `args` is the command line to start children with;
// `before_reply` runs before a child is let go on after a test start
// (under no-capture, where the child's output would otherwise overtake the
// reports), and flushes the console.
[[nodiscard]] ExecutionReport execute_isolated(const TestPlan& plan, const RunOptions& options,
                                               RunRecorder& events,
                                               std::span<const std::string> args,
                                               const std::function<void()>& before_reply,
                                               const ExecutionConfig& config = {});

// The child's side: which tests of the plan to run (positions, in order),
// whether one at a time, the seed the parent drew, the reporter that sends
// every event to the parent, and how to tell it the run was closed as the
// process ended (whether the test that ended it was found).
struct ChildRun {
    std::vector<std::size_t> tests;
    bool one_at_a_time = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::unique_ptr<Reporter> to_parent;
    std::function<void(bool found)> closed = {};
    // For ExecutionConfig::tell_chained_start and tell_body_done.
    std::function<void(const TestDescriptor&)> tell_start = {};
    std::function<void(const TestDescriptor&)> tell_body_done = {};
};

// Takes up the channel a parent passed; nothing when the value is not one.
[[nodiscard]] std::optional<ChildRun> join_parent(std::string_view channel, bool wait_for_replies);

}  // namespace test_runner
