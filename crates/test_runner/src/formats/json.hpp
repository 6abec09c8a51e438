#pragma once

#include "formats/formatter.hpp"
#include "terminal/output.hpp"

namespace test_runner {

// The JSON event stream: one object per event, each line written whole so
// that lines never interleave with other output.
class JsonFormatter final : public Formatter {
  public:
    JsonFormatter(OutputSink& out, bool show_output) : out_(out), show_output_(show_output) {}

    void on_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    bool on_run_finish(const RunState& state) override;

  private:
    void write_line(const std::string& line);

    OutputSink& out_;
    bool show_output_;
};

}  // namespace test_runner
