#pragma once

// Isolated runs (TEST_ISOLATE=1): the suite runs in a child process, a new
// start of this same executable, which sends its events back over a pipe;
// this process turns them into the run's events, so every report is written
// here exactly as in a run without isolation. When a child dies, the tests
// it was running fail with its signal or status, and a fresh child goes on
// with the tests not yet started.
//
// The child learns its channel, the plan position to start at and the
// shuffle seed from one environment variable (isolated_child_variable).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

// The child's side: where in the plan to start, the seed the parent drew,
// and the reporter that sends every event to the parent.
struct ChildRun {
    std::size_t from = 0;
    std::optional<std::uint64_t> shuffle_seed;
    std::unique_ptr<Reporter> to_parent;
};

// Takes up the channel a parent passed; nothing when the value is not one.
[[nodiscard]] std::optional<ChildRun> join_parent(std::string_view channel, bool wait_for_replies);

}  // namespace test_runner
