#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/descriptor.hpp"

namespace test_runner {

enum class ResultKind : std::uint8_t {
    ok,
    failed,
    failed_with_message,
    ignored,
    time_limit_exceeded
};

struct TestResult {
    ResultKind kind = ResultKind::ok;
    std::string message;  // the runner's text, for failed_with_message
};

// A finished test as it reaches the main thread.
struct CompletedTest {
    TestDescriptor desc;
    TestResult result;
    std::optional<std::chrono::nanoseconds> exec_time;  // only with time options
    std::string captured;                               // raw bytes the test wrote
};

struct NamedOutput {
    std::string_view name;
    std::string output;
};

// What the main thread has counted and collected so far.
struct RunState {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    std::vector<NamedOutput> successes;      // in completion order
    std::vector<NamedOutput> failures;       // in completion order
    std::vector<NamedOutput> time_failures;  // in completion order
    std::vector<std::string_view> ignored_names;
    std::chrono::nanoseconds exec_time{0};  // of the whole suite

    // Counts `test` and files its output under the matching list.
    void record(const CompletedTest& test);
    [[nodiscard]] bool success() const { return failed == 0; }
};

}  // namespace test_runner
