#pragma once

#include "terminal/output.hpp"
#include "terminal/palette.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// One character per passed or ignored test, a line per failure.
class TerseReporter final : public Reporter {
  public:
    TerseReporter(OutputSink& out, Palette palette, bool show_output);

    void on_run_start(const RunStart& start) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    void on_run_finish(const RunState& state) override;
    void on_listing(const Listing& listing) override;

  private:
    void emit(std::string_view text);
    void end_line_with_progress();

    OutputSink& out_;
    Palette palette_;
    bool show_output_;
    std::size_t total_ = 0;
    std::size_t results_shown_ = 0;  // "." and "i" written so far
    std::size_t column_ = 0;         // result characters on the current line
    std::optional<TestDescriptor> last_ignored_;
    std::optional<std::string> last_ignored_reason_;
    std::vector<std::string>
        flaky_;  // passed on a retry: name and note  // its own, or its declared one
};

}  // namespace test_runner
