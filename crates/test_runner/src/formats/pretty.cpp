/*
 * Prints a line per test as results come in, then the output sections and the summary. With one
 * thread, on_test_start prints the name and on_result completes the line; otherwise on_result
 * writes the line whole. open_line_ ties the two together: it holds the name whose line still
 * waits for its result, and both methods consult it to decide whether a line break is needed
 * first. Text is flushed during the run, so an unfinished line can be seen while its test runs.
 */
#include "formats/pretty.hpp"

#include "formats/console_text.hpp"
#include "formats/listing.hpp"
#include "text/numbers.hpp"

namespace test_runner {

PrettyReporter::PrettyReporter(OutputSink& out, Palette palette, std::size_t thread_count,
                               bool show_output, std::optional<TimeOptions> time_options)
    : out_(out),
      palette_(std::move(palette)),
      prefix_at_start_(thread_count == 1),
      show_output_(show_output),
      time_options_(time_options) {}

void PrettyReporter::emit(std::string_view text) {
    out_.write(text);
    out_.flush();
}

void PrettyReporter::on_run_start(const RunStart& start) {
    emit(run_start_line(start.test_count, start.shuffle_seed));
}

void PrettyReporter::on_test_start(const TestDescriptor& test) {
    // With one thread the name shows while the test runs; with more, results
    // arrive out of order and each line names its own test.
    if (prefix_at_start_) {
        // A line still open for another test (isolated, a test whose result
        // was lost with its child runs again) is ended: its result comes
        // later, on a line that names it.
        emit(open_line_ ? "\n" + name_prefix(test) : name_prefix(test));
        // This is a view, not a copy, so the characters of the name must stay valid until a result
        // resets it.
        open_line_ = test.name;
    }
}

void PrettyReporter::on_timeout(const TestDescriptor& test) {
    emit(timeout_line(test.name));
}

void PrettyReporter::on_result(const CompletedTest& test, const RunState& state) {
    (void)state;
    // An empty open_line_ equals no name, so this is false whenever names are not printed at the
    // start.
    const bool line_open = open_line_ == test.desc.name;
    // A test that did not run but whose name is already on the console still needs its line ended,
    // so it goes on to the switch.
    if (test.result.not_run && !line_open) {
        return;  // listed with the others at the end
    }
    std::string line;
    if (!line_open) {
        // Another test's name may be standing on the line. The break keeps this result from being
        // read as that test's.
        line = open_line_ ? "\n" + name_prefix(test.desc) : name_prefix(test.desc);
    }
    // Cleared for either case: the line was just completed or is ended by the break above.
    open_line_.reset();
    switch (test.result.kind) {
        case ResultKind::ok:
            line += palette_.paint(ColorRole::ok, "ok");
            break;
        case ResultKind::failed:
        case ResultKind::failed_with_message:
            line += palette_.paint(ColorRole::failed, "FAILED");
            break;
        case ResultKind::ignored:
            line +=
                palette_.paint(ColorRole::ignored,
                               ignore_reason(test) ? "ignored, " + std::string(*ignore_reason(test))
                                                   : std::string("ignored"));
            break;
        case ResultKind::time_limit_exceeded:
            line += palette_.paint(ColorRole::failed, "FAILED (time limit exceeded)");
            break;
        case ResultKind::bench:
            line +=
                palette_.paint(ColorRole::bench, "bench") + ": " + measurement_text(test.result);
            break;
    }
    line += tries_note(test.result);
    // Without time options no time is shown, even if one was measured.
    if (test.exec_time && time_options_) {
        const std::string time = " <" + seconds_fixed(*test.exec_time, 3) + "s>";
        const TimeThreshold limits = time_options_->threshold(test.desc.kind);
        // The higher limit is tested first, as a time past it is normally past the lower one too.
        // With warn at 500 ms and critical at 1 s, exactly 1 s is painted critical, 700 ms warn,
        // and 499 ms stays plain.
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

void PrettyReporter::on_run_finish(const RunState& state) {
    // Asked for by option and independent of the outcome, so a failed run shows its successes as
    // well, ahead of the failures.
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
        write_not_run_section(out_, state);
    }
    write_summary(out_, palette_, state);
    out_.flush();
}

void PrettyReporter::on_listing(const Listing& listing) {
    write_plain_listing(out_, listing, true);
    out_.flush();
}

}  // namespace test_runner
