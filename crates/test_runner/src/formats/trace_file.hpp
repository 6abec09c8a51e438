#pragma once

// The run as a timeline (TEST_TRACE_FILE): a trace-event JSON file that
// trace viewers open as they are. Each test is a slice on the lane of the
// worker slot that ran it; the run's phases are slices on the main lane; in
// an isolated run each child process is a process of its own.
//
// The reporter wraps the run's other reporters: it passes every event on
// first, so it can time how long the closing reports take, and it writes the
// file at run finish, which the crash and interrupt paths reach too.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/whole_file.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// A stretch of the run before the reporters existed (parsing, selection).
struct TracePhase {
    std::string_view name;
    std::chrono::steady_clock::time_point from;
    std::chrono::steady_clock::time_point to;
};

class TraceFileReporter final : public Reporter {
  public:
    // Creates the file (see WholeFile) at once, so a path that cannot be
    // written stops the run before any test starts. Throws IoError. Times are
    // written relative to `origin`.
    TraceFileReporter(std::string path, Reporter& inner,
                      std::chrono::steady_clock::time_point origin, std::vector<TracePhase> phases,
                      std::int64_t own_process);
    TraceFileReporter(const TraceFileReporter&) = delete;
    TraceFileReporter& operator=(const TraceFileReporter&) = delete;

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_test_placement(const TestDescriptor& test, const TestPlacement& placement) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    // Passes the finish on, then writes the trace and renames it into
    // place, also when a report it passed the finish to failed. Throws
    // IoError.
    void on_run_finish(const RunState& state) override;
    // Writes the trace, when the run stopped because a report failed: the
    // trace ends whole, as the report files do. Failures go unreported.
    void close_standing(const RunState& state) noexcept;
    void on_listing(const Listing& listing) override;

  private:
    using Clock = std::chrono::steady_clock;

    // The slice of a test's result.
    void record(const CompletedTest& test);
    // Writes the file, once; the tests ended at `tests_end`, the reports
    // then took until `reported`.
    void write(Clock::time_point tests_end, Clock::time_point reported);

    struct Lanes {
        // When the last slice of each lane ends.
        std::vector<Clock::time_point> free_from;
    };

    void slice(std::string_view name, std::string_view category, std::int64_t process,
               std::size_t thread, Clock::time_point from, Clock::time_point to,
               const std::string& args);
    // The lane for a slice of `process` from `from` to `to`: `lane` when
    // known, else the lowest lane idle by `from`.
    std::size_t lane_for(std::int64_t process, std::optional<std::size_t> lane,
                         Clock::time_point from, Clock::time_point to);

    WholeFile file_;
    Reporter& inner_;
    Clock::time_point origin_;
    std::vector<TracePhase> phases_;
    std::int64_t own_process_;
    std::optional<Clock::time_point> run_started_;
    // Start times of tests in flight, for a test reported without a
    // placement (the process ending under it).
    std::map<std::string_view, Clock::time_point, std::less<>> started_;
    std::optional<TestPlacement> placement_;
    std::string placed_name_;
    std::map<std::int64_t, Lanes> lanes_;
    std::string events_;
};

}  // namespace test_runner
