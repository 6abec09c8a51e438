#include "formats/terse.hpp"

#include "formats/console_text.hpp"

namespace test_runner {

namespace {
// Result characters per line before a progress line ends it.
constexpr std::size_t line_width = 87;
}  // namespace

TerseFormatter::TerseFormatter(OutputSink& out, Palette palette, bool show_output)
    : out_(out), palette_(std::move(palette)), show_output_(show_output) {}

void TerseFormatter::emit(std::string_view text) {
    out_.write(text);
    out_.flush();
}

void TerseFormatter::end_line_with_progress() {
    emit(" " + std::to_string(results_shown_) + "/" + std::to_string(total_) + "\n");
    column_ = 0;
}

void TerseFormatter::on_run_start(std::size_t test_count,
                                  std::optional<std::uint64_t> shuffle_seed) {
    total_ = test_count;
    emit(run_start_line(test_count, shuffle_seed));
}

void TerseFormatter::on_timeout(const TestDescriptor& test) {
    emit(timeout_line(test.name));
}

void TerseFormatter::on_result(const CompletedTest& test, const RunState& state) {
    (void)state;
    switch (test.result.kind) {
        case ResultKind::ok:
        case ResultKind::ignored: {
            const bool ok = test.result.kind == ResultKind::ok;
            if (!ok) {
                last_ignored_ = test.desc;
            }
            emit(ok ? palette_.paint(ColorRole::ok, ".") : palette_.paint(ColorRole::ignored, "i"));
            ++results_shown_;
            if (++column_ == line_width) {
                end_line_with_progress();
            }
            break;
        }
        case ResultKind::failed:
        case ResultKind::failed_with_message:
        case ResultKind::time_limit_exceeded:
            if (column_ > 0) {
                end_line_with_progress();
            }
            emit(std::string(test.desc.name) + " --- " +
                 palette_.paint(ColorRole::failed, "FAILED") + "\n");
            break;
    }
}

bool TerseFormatter::on_run_finish(const RunState& state) {
    if (show_output_) {
        write_section(out_, "successes", state.successes);
    }
    if (!state.success()) {
        write_section(out_, "failures", state.failures);
    }
    write_summary(out_, palette_, state);
    if (state.total == 1 && state.ignored == 1 && last_ignored_ && last_ignored_->ignore_message) {
        out_.write("test: " + std::string(last_ignored_->name) +
                   ", ignore_message: " + std::string(*last_ignored_->ignore_message) + "\n\n");
    }
    out_.flush();
    return state.success();
}

}  // namespace test_runner
