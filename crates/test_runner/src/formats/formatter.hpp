#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "execution/events.hpp"
#include "test_runner/descriptor.hpp"

namespace test_runner {

// Receives the events of a run in the order they fire, on the main thread
// only. The base does nothing, so a format overrides what it shows.
class Formatter {
  public:
    virtual ~Formatter() = default;
    virtual void on_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
        (void)test_count;
        (void)shuffle_seed;
    }
    virtual void on_test_start(const TestDescriptor& test) { (void)test; }
    virtual void on_timeout(const TestDescriptor& test) { (void)test; }
    // `state` already counts `test`.
    virtual void on_result(const CompletedTest& test, const RunState& state) {
        (void)test;
        (void)state;
    }
    // Returns whether the run succeeded.
    virtual bool on_run_finish(const RunState& state) { return state.success(); }
};

}  // namespace test_runner
