#pragma once

// The events of a run and the interface that receives them. The runner's own
// reports (console, JSON, JUnit, log file) are reporters; a test executable
// can add one of its own, for example to send results to a dashboard:
//
//     class Dashboard final : public test_runner::Reporter {
//         void on_result(const test_runner::CompletedTest& test,
//                        const test_runner::RunState&) override { ... }
//     };
//     int main(int argc, char** argv) {
//         Dashboard dashboard;
//         return test_runner::test_main_static(argc, argv, tests, dashboard);
//     }
//
// An added reporter receives every event after the runner's own reports and
// changes nothing they print; to replace the console instead, see
// ConsoleReporter. Events arrive on the main thread only, one at a
// time. A reporter that throws ends the run with an error and status 101.
// A failed run ends the process without returning from the entry call, so
// a reporter owned by main is never destroyed: finish its work (flush,
// close) in on_run_finish.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_runner/descriptor.hpp"

namespace test_runner {

enum class ResultKind : std::uint8_t {
    ok,
    failed,
    // Failed, with a text of the runner's own in TestResult::message.
    failed_with_message,
    ignored,
    // Passed, but ran at least its critical time under --ensure-time.
    time_limit_exceeded,
    // A benchmark's measurements, in TestResult::bench.
    bench,
};

// What a benchmark measured, per iteration.
struct BenchMeasurement {
    std::chrono::nanoseconds median{0};
    std::chrono::nanoseconds deviation{0};
    std::optional<double> mib_per_second;  // when the benchmark counted bytes
    std::chrono::nanoseconds total{0};     // all samples together
};

// One try of a test that failed and was run again (TEST_RETRIES,
// test_runner::retries): its failure message and what it wrote.
struct FailedTry {
    std::string message;
    std::string captured;
};

struct TestResult {
    // Not an aggregate, so `{kind, message}` stays complete as fields are added.
    TestResult(ResultKind kind_ = ResultKind::ok, std::string message_ = {},
               std::optional<BenchMeasurement> bench_ = std::nullopt)
        : kind(kind_), message(std::move(message_)), bench(bench_) {}

    ResultKind kind = ResultKind::ok;
    std::string message;                    // for failed_with_message
    std::optional<BenchMeasurement> bench;  // for bench
    // The tries that failed before this result, oldest first: empty unless
    // the test ran again. A passing result with failed tries is flaky.
    std::vector<FailedTry> failed_tries;
    // An ignored result given because the run ended (a crash, a time limit,
    // an interruption, a report that could not be written)
    // before the test started or before its result came in. `message` says
    // why: "not run: the run ended when 'X' timed out after 2 s".
    bool not_run = false;
};

// A finished test as it reaches the main thread.
struct CompletedTest {
    TestDescriptor desc;
    TestResult result;
    std::optional<std::chrono::nanoseconds> exec_time;  // only with time options
    std::string captured;                               // raw bytes the test wrote
};

// Why an ignored test did not run: the reason it gave when it skipped itself
// at run time (test_runner::skip) or that the run gave it when it ended
// early (TestResult::not_run), else the ignore message it was declared with,
// if any.
[[nodiscard]] inline std::optional<std::string_view> ignore_reason(const CompletedTest& test) {
    if (test.result.kind == ResultKind::ignored && !test.result.message.empty()) {
        return test.result.message;
    }
    return test.desc.ignore_message;
}

struct NamedOutput {
    std::string_view name;
    std::string output;
};

// This process's share of a suite split across machines: the tests at
// positions `index`, `index + total`, ... of the selection.
struct Shard {
    std::size_t index = 0;
    std::size_t total = 1;
};

// What the main thread has counted and collected so far. Kept by the runner;
// a reporter reads it.
struct RunState {
    std::size_t total = 0;  // selected tests
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;  // benchmarks
    std::size_t filtered_out = 0;
    // In completion order. Passing tests are kept only when something may
    // read them: with --show-output, or when the executable adds a reporter
    // of its own; otherwise this list stays empty.
    std::vector<NamedOutput> successes;
    std::vector<NamedOutput> failures;       // in completion order
    std::vector<NamedOutput> time_failures;  // in completion order
    std::vector<std::string_view> ignored_names;
    // The tests that are not run (TestResult::not_run) as the run ended
    // early, in the order the run gave them up: counted in `ignored`, and
    // the run does not succeed. Empty in a run that ended as planned.
    std::vector<std::string_view> not_run;
    // Why the run gave them up ("the run ended when 'X' crashed: ..."),
    // once it did.
    std::string not_run_reason;
    // The tests --fail-fast left without a result once a test failed, in
    // start order. The user asked for that ending, so these get no
    // on_result and count nowhere: the console and the JSON stream show
    // only what ran. A report that must account for every selected test
    // (JUnit's) lists them at the run finish, as skipped with
    // `stopped_reason`. Empty unless --fail-fast ended the run.
    std::vector<const TestDescriptor*> stopped;
    std::string stopped_reason;  // "--fail-fast ended the run when 'X' failed"
    // Started and not yet finished, in start order: what a report closed
    // early must account for.
    std::vector<TestDescriptor> in_flight;
    std::chrono::nanoseconds exec_time{0};  // of the whole suite, set at run finish

    [[nodiscard]] bool success() const { return failed == 0 && not_run.empty(); }
};

struct RunStart {
    std::size_t test_count = 0;
    std::optional<std::uint64_t> shuffle_seed;
    std::size_t thread_count = 1;
    std::size_t filtered_out = 0;
    std::optional<Shard> shard;
};

// Where and when a test ran, as a timeline of the run shows it. Fired just
// before the test's on_result, for a test that ran; a test failed without
// running (the process ended under it) may have none.
struct TestPlacement {
    // The worker slot that ran the test, from 0: one test at a time per
    // slot. Unknown when the test ran in another process.
    std::optional<std::size_t> lane;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point finished;
    // The name the test's thread carried, as the system keeps it.
    std::string_view thread_name;
    // The child process that ran the test, in an isolated run.
    std::optional<std::int64_t> process;
};

// The selected tests of `--list`, in start order.
struct Listing {
    std::span<const TestDescriptor> tests;
    std::size_t filtered_out = 0;
    // --show-tags: each test is listed with its tags.
    bool show_tags = false;
};

// Receives the events of a run, declared in the order they fire:
//   on_run_start, then per test on_test_start, at most one on_timeout, at
//   most one on_test_placement and on_result, then on_run_finish.
// A listing fires on_listing alone. Every event does nothing by default, so a
// reporter overrides only what it needs.
class Reporter {
  public:
    Reporter() = default;
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;
    virtual ~Reporter() = default;

    virtual void on_run_start(const RunStart& /*start*/) {}
    virtual void on_test_start(const TestDescriptor& /*test*/) {}
    // The test has been running for the notice time (60 seconds).
    virtual void on_timeout(const TestDescriptor& /*test*/) {}
    // Where and when `test` ran; its on_result follows.
    virtual void on_test_placement(const TestDescriptor& /*test*/,
                                   const TestPlacement& /*placement*/) {}
    // `state` already counts `test`.
    virtual void on_result(const CompletedTest& /*test*/, const RunState& /*state*/) {}
    virtual void on_run_finish(const RunState& /*state*/) {}

    virtual void on_listing(const Listing& /*listing*/) {}
};

// Passes every event to several reporters, in the order given. Does not own
// them.
class FanOutReporter final : public Reporter {
  public:
    FanOutReporter() = default;
    FanOutReporter(std::initializer_list<Reporter*> reporters) : reporters_(reporters) {}
    void add(Reporter& reporter) { reporters_.push_back(&reporter); }

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_test_placement(const TestDescriptor& test, const TestPlacement& placement) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    void on_run_finish(const RunState& state) override;
    void on_listing(const Listing& listing) override;

  private:
    std::vector<Reporter*> reporters_;
};

// Standard output as a run holds it for its console: bytes written here meet
// the tests' own output and the runner's other lines in order. A write that
// fails throws, and ends the run as a failure of the console would.
class ConsoleOutput {
  public:
    ConsoleOutput() = default;
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;

  protected:
    ~ConsoleOutput() = default;
};

// A console report of the executable's own, which takes the place of the
// runner's (pretty or terse) when the command line chose no format; an
// explicit --format or -q still gets the runner's. Given to a run through
// RunSettings::console. Before each round's first event it is told where
// standard output is, and it must write nowhere else: the runner may hold
// that output in blocks, or colour it through the console. A listing
// (--list) stays the runner's own.
class ConsoleReporter : public Reporter {
  public:
    // Where this round's report goes, valid until its on_run_finish.
    virtual void on_console(ConsoleOutput& out) = 0;
};

// As test_main_static(argc, argv, tests), with `reporter` receiving every
// event after the runner's own reports.
int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests,
                     Reporter& reporter);

}  // namespace test_runner
