#pragma once

#include "formats/formatter.hpp"
#include "terminal/output.hpp"
#include "terminal/palette.hpp"

namespace test_runner {

// One character per passed or ignored test, a line per failure.
class TerseFormatter final : public Formatter {
  public:
    TerseFormatter(OutputSink& out, Palette palette, bool show_output);

    void on_run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    bool on_run_finish(const RunState& state) override;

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
};

}  // namespace test_runner
