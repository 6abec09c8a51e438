#pragma once

#include <optional>

#include "run_options.hpp"
#include "terminal/output.hpp"
#include "terminal/palette.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// One line per test, with the captured output of failures at the end.
class PrettyReporter final : public Reporter {
  public:
    PrettyReporter(OutputSink& out, Palette palette, std::size_t thread_count, bool show_output,
                   std::optional<TimeOptions> time_options);

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    void on_run_finish(const RunState& state) override;
    void on_listing(const Listing& listing) override;

  private:
    void emit(std::string_view text);

    OutputSink& out_;
    Palette palette_;
    bool prefix_at_start_;
    // A test whose name was printed at its start, its result still to come.
    std::optional<std::string_view> open_line_;
    bool show_output_;
    std::optional<TimeOptions> time_options_;
};

}  // namespace test_runner
