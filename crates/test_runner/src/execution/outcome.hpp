#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checks.hpp"
#include "run_options.hpp"
#include "test_runner/call_site.hpp"
#include "test_runner/descriptor.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// Where a test failed. The file is a view with its own length: a
// descriptor's source file need not be a terminated C string.
struct FailurePosition {
    std::string_view file;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// How a test function ended.
struct BodyOutcome {
    bool failed = false;
    std::string message;       // the failure message, or the reason of a skip
    FailurePosition position;  // where it failed
    bool skipped = false;      // ended by test_runner::skip
};

// Calls the test function, turning every way it can end into an outcome: no
// exception leaves this function. Failed checks (expect_eq and the like) fail
// the test, with every recorded message before the body's own failure.
[[nodiscard]] BodyOutcome call_test_fn(const TestDescriptor& test);

// As call_test_fn, with `body` in place of the test function.
[[nodiscard]] BodyOutcome call_guarded(const TestDescriptor& test,
                                       const std::function<std::optional<std::string>()>& body);

// The failure report a failed test writes into its output.
[[nodiscard]] std::string failure_report(std::string_view thread_name, std::uint64_t thread_number,
                                         const FailurePosition& position, std::string_view message);

// The failure report of the checks recorded so far of a test that ends
// otherwise (a crash, a time limit): empty when none failed.
[[nodiscard]] std::string checks_report(std::string_view thread_name, std::uint64_t thread_number,
                                        std::vector<RecordedCheck> checks);

// The one-line hint after the first failure report of the process.
inline constexpr std::string_view backtrace_hint =
    "note: for a backtrace, run the test alone under a debugger and stop where the failure is "
    "thrown (gdb: `catch throw`, then `bt`)\n";

// The result of a test from how its function ended, its should-fail mode and
// its execution time.
[[nodiscard]] TestResult settle_result(const TestDescriptor& test, const BodyOutcome& outcome,
                                       std::optional<std::chrono::nanoseconds> exec_time,
                                       const std::optional<TimeOptions>& time_options);

// The time limit of `test` in this run: its own, else the run's.
[[nodiscard]] std::optional<std::chrono::nanoseconds> time_limit_of(const TestDescriptor& test,
                                                                    const RunOptions& options);

// How many more times `test` runs after a failure in this run: its own
// count, else the run's.
[[nodiscard]] std::uint32_t retries_of(const TestDescriptor& test, const RunOptions& options);

// "the test timed out after 2.5 s": the failure of a test stopped at its limit.
[[nodiscard]] std::string timed_out_message(std::chrono::nanoseconds limit);

// The failure of a test still running when another one's time limit ended
// the process.
[[nodiscard]] std::string stopped_by_time_limit_message(std::string_view culprit,
                                                        std::chrono::nanoseconds limit);

// Why the tests that had not started are not run, when a time limit in one
// process or a failure under --fail-fast ended the run.
[[nodiscard]] std::string ended_by_time_limit_reason(std::string_view culprit,
                                                     std::chrono::nanoseconds limit);
[[nodiscard]] std::string ended_by_fail_fast_reason(std::string_view failed);

}  // namespace test_runner
