#include "formats/pretty.hpp"

#include "formats/console_text.hpp"
#include "text/numbers.hpp"

namespace test_runner {

PrettyFormatter::PrettyFormatter(OutputSink& out, Palette palette, std::size_t thread_count,
                                 bool show_output, std::optional<TimeOptions> time_options)
    : out_(out),
      palette_(std::move(palette)),
      prefix_at_start_(thread_count == 1),
      show_output_(show_output),
      time_options_(time_options) {}

void PrettyFormatter::emit(std::string_view text) {
    out_.write(text);
    out_.flush();
}

void PrettyFormatter::on_run_start(std::size_t test_count,
                                   std::optional<std::uint64_t> shuffle_seed) {
    emit(run_start_line(test_count, shuffle_seed));
}

void PrettyFormatter::on_test_start(const TestDescriptor& test) {
    // With one thread the name shows while the test runs; with more, results
    // arrive out of order and each line names its own test.
    if (prefix_at_start_) {
        emit(name_prefix(test));
    }
}

void PrettyFormatter::on_timeout(const TestDescriptor& test) {
    emit(timeout_line(test.name));
}

void PrettyFormatter::on_result(const CompletedTest& test, const RunState& state) {
    (void)state;
    std::string line = prefix_at_start_ ? std::string() : name_prefix(test.desc);
    switch (test.result.kind) {
        case ResultKind::ok:
            line += palette_.paint(ColorRole::ok, "ok");
            break;
        case ResultKind::failed:
        case ResultKind::failed_with_message:
            line += palette_.paint(ColorRole::failed, "FAILED");
            break;
        case ResultKind::ignored:
            line += palette_.paint(ColorRole::ignored,
                                   test.desc.ignore_message
                                       ? "ignored, " + std::string(*test.desc.ignore_message)
                                       : std::string("ignored"));
            break;
        case ResultKind::time_limit_exceeded:
            line += palette_.paint(ColorRole::failed, "FAILED (time limit exceeded)");
            break;
    }
    if (test.exec_time && time_options_) {
        const std::string time = " <" + seconds_fixed(*test.exec_time, 3) + "s>";
        const TimeThreshold limits = time_options_->threshold(test.desc.kind);
        if (*test.exec_time >= limits.critical) {
            line += palette_.paint(ColorRole::critical, time);
        } else if (*test.exec_time >= limits.warn) {
            line += palette_.paint(ColorRole::warn, time);
        } else {
            line += time;
        }
    }
    line += '\n';
    emit(line);
}

bool PrettyFormatter::on_run_finish(const RunState& state) {
    if (show_output_) {
        write_section(out_, "successes", state.successes);
    }
    if (!state.success()) {
        if (!state.failures.empty()) {
            write_section(out_, "failures", state.failures);
        }
        if (!state.time_failures.empty()) {
            write_section(out_, "failures (time limit exceeded)", state.time_failures);
        }
    }
    write_summary(out_, palette_, state);
    out_.flush();
    return state.success();
}

}  // namespace test_runner
