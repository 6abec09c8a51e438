#pragma once

// The console of a GoogleTest suite on the runner: GoogleTest's own lines
// ("[ RUN      ]", "[       OK ]", the closing summary), so that the tools
// that read them (CMake's test discovery, IDE explorers, scripts) read a
// suite on the layer as they read it on GoogleTest. What the runner adds (a
// crash it named, a time limit, a retry, a test it did not run) comes as
// lines of the same shape.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_runner/test_runner.hpp"

namespace testing::internal {

// What the console knows of the run before it starts.
struct ConsolePlan {
    // The tests the filter selects, in run order, disabled ones included.
    std::vector<const TestInfo*> tests;
    // For each of `tests`, whether it is in this shard: a disabled test of
    // another shard is still named among its suite's tests, as GoogleTest
    // names it in every shard. Empty: every test is.
    std::vector<bool> in_shard;
    // --gtest_brief: only failures, and the counts at the end.
    bool brief = false;
    // --gtest_print_time: each test's time and the suites' totals.
    bool print_time = true;
    // --gtest_also_run_disabled_tests: no word about disabled tests.
    bool run_disabled = false;
    // --gtest_filter, when it is not "*".
    std::optional<std::string> filter;
    // This shard (from 1) and the count, when the run is one shard.
    std::optional<std::pair<std::size_t, std::size_t>> shard;
};

class GoogleTestConsole final : public test_runner::ConsoleReporter {
  public:
    explicit GoogleTestConsole(ConsolePlan plan);

    void on_console(test_runner::ConsoleOutput& out) override { out_ = &out; }
    void on_run_start(const test_runner::RunStart& start) override;
    void on_test_start(const test_runner::TestDescriptor& test) override;
    void on_timeout(const test_runner::TestDescriptor& test) override;
    void on_test_placement(const test_runner::TestDescriptor& test,
                           const test_runner::TestPlacement& placement) override;
    void on_result(const test_runner::CompletedTest& test,
                   const test_runner::RunState& state) override;
    void on_run_finish(const test_runner::RunState& state) override;

  private:
    struct Suite {
        std::string name;
        const char* type_param = nullptr;
        std::size_t to_run = 0;
    };
    void write(const std::string& text);
    void enter_suite(const TestInfo& info);
    void leave_suite();
    void run_line(const TestInfo& info);
    void catch_up(const TestInfo& info);
    void disabled_line(const TestInfo& info);
    [[nodiscard]] bool in_shard(std::size_t index) const;
    [[nodiscard]] std::string time_of_test() const;

    ConsolePlan plan_;
    std::vector<Suite> suites_;
    std::map<const TestInfo*, std::size_t> position_;
    // The next of plan_.tests not yet passed in the run.
    std::size_t next_ = 0;
    std::size_t to_run_ = 0;
    std::size_t suites_to_run_ = 0;
    std::size_t disabled_ = 0;
    std::size_t thread_count_ = 1;
    test_runner::ConsoleOutput* out_ = nullptr;
    const Suite* current_suite_ = nullptr;
    std::chrono::steady_clock::time_point suite_start_;
    std::chrono::steady_clock::time_point run_start_;
    std::optional<std::chrono::steady_clock::duration> last_duration_;
    std::vector<std::string> failed_;
    std::vector<std::string> skipped_;
    std::vector<std::string> not_run_;
};

// "Suite.Test", with ", where TypeParam = T" and "GetParam() = V" as
// GoogleTest names a failed test.
std::string NameWithParams(const TestInfo& info);

// The runner's report of a failed test, at the end of its output; a
// console that shows the failures its own way leaves it out.
std::string WithoutRunnerReport(const std::string& captured, std::string_view name);

}  // namespace testing::internal
