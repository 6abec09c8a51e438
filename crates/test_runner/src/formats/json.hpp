#pragma once

#include "terminal/output.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// The JSON event stream: one object per event, each line written whole so
// that lines never interleave with other output.
class JsonReporter final : public Reporter {
  public:
    JsonReporter(OutputSink& out, bool show_output) : out_(out), show_output_(show_output) {}

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    void on_run_finish(const RunState& state) override;
    void on_listing(const Listing& listing) override;

  private:
    void write_line(const std::string& line);

    OutputSink& out_;
    bool show_output_;
};

}  // namespace test_runner
