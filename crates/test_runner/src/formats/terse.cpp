/*
 * Shows passed and ignored tests as single characters on lines closed by a progress count, and
 * gives failures and benchmarks lines of their own. on_result advances results_shown_ and column_
 * together; end_line_with_progress prints the first and resets the second. What a character cannot
 * tell, such as retries or an ignore reason, is kept during the run and printed by on_run_finish.
 */
#include "formats/terse.hpp"

#include "formats/console_text.hpp"
#include "formats/listing.hpp"

namespace test_runner {

namespace {
// Result characters per line before a progress line ends it.
constexpr std::size_t line_width = 87;
}  // namespace

TerseReporter::TerseReporter(OutputSink& out, Palette palette, bool show_output)
    : out_(out), palette_(std::move(palette)), show_output_(show_output) {}

void TerseReporter::emit(std::string_view text) {
    out_.write(text);
    out_.flush();
}

void TerseReporter::end_line_with_progress() {
    // Counts characters, not finished tests: after 87 dots and 3 failures in a run of 200 it still
    // prints " 87/200".
    emit(" " + std::to_string(results_shown_) + "/" + std::to_string(total_) + "\n");
    column_ = 0;
}

void TerseReporter::on_run_start(const RunStart& start) {
    // Needed before the first result, since every progress line prints it.
    total_ = start.test_count;
    emit(run_start_line(start.test_count, start.shuffle_seed));
}

void TerseReporter::on_timeout(const TestDescriptor& test) {
    emit(timeout_line(test.name));
}

void TerseReporter::on_result(const CompletedTest& test, const RunState& state) {
    (void)state;
    // Leaves before the counters are touched, so such a test does not move the progress count.
    if (test.result.not_run) {
        return;  // listed with the others at the end
    }
    switch (test.result.kind) {
        case ResultKind::ok:
        case ResultKind::ignored: {
            const bool ok = test.result.kind == ResultKind::ok;
            if (ok && !test.result.failed_tries.empty()) {
                flaky_.push_back(std::string(test.desc.name) + tries_note(test.result));
            }
            if (!ok) {
                last_ignored_ = test.desc;
                const std::optional<std::string_view> reason = ignore_reason(test);
                // Copied into a string of its own to outlast this result. A test without a reason
                // clears the field, so an earlier test's reason is not paired with the newer name.
                last_ignored_reason_ = reason ? std::optional<std::string>(*reason) : std::nullopt;
            }
            emit(ok ? palette_.paint(ColorRole::ok, ".") : palette_.paint(ColorRole::ignored, "i"));
            ++results_shown_;
            // The line is closed as soon as its 87th character is out. A failure coming next then
            // finds column 0 and adds no second progress line.
            if (++column_ == line_width) {
                end_line_with_progress();
            }
            break;
        }
        case ResultKind::failed:
        case ResultKind::failed_with_message:
        case ResultKind::time_limit_exceeded:
            // At column 0 there is no line to end, so consecutive failures follow each other
            // directly.
            if (column_ > 0) {
                end_line_with_progress();
            }
            emit(std::string(test.desc.name) + " --- " +
                 palette_.paint(ColorRole::failed, "FAILED") + tries_note(test.result) + "\n");
            break;
        case ResultKind::bench:
            // Straight after any result characters, with no progress line
            // first; its line break ends their line.
            column_ = 0;
            emit(palette_.paint(ColorRole::bench, "bench") + ": " + measurement_text(test.result) +
                 "\n");
            break;
    }
}

void TerseReporter::on_run_finish(const RunState& state) {
    if (show_output_) {
        write_section(out_, "successes", state.successes);
    }
    if (!state.success()) {
        write_section(out_, "failures", state.failures);
        write_not_run_section(out_, state);
    }
    if (!flaky_.empty()) {
        // A dot says nothing of the tries it took: the flaky ones are named.
        std::string section = "\nflaky:\n";
        for (const std::string& line : flaky_) {
            section += "    " + line + "\n";
        }
        out_.write(section);
    }
    write_summary(out_, palette_, state);
    // Applies when the run held a single test and it was ignored with a reason; with more tests,
    // the last one remembered would not speak for the rest.
    if (state.total == 1 && state.ignored == 1 && last_ignored_ && last_ignored_reason_) {
        out_.write("test: " + std::string(last_ignored_->name) +
                   ", ignore_message: " + *last_ignored_reason_ + "\n\n");
    }
    out_.flush();
}

void TerseReporter::on_listing(const Listing& listing) {
    // The false leaves out the totals, so the output is just the names.
    write_plain_listing(out_, listing, false);
    out_.flush();
}

}  // namespace test_runner
