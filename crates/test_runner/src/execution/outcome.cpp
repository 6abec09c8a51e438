/*
 * Turns one call of a test body into a BodyOutcome, and that outcome into the TestResult that is
 * reported. A call goes through call_test_fn or call_guarded, which catch what the body throws,
 * join in the checks recorded meanwhile, and run the body again while sections remain.
 * settle_result then weighs the outcome against the should-fail mode and the execution time. The
 * rest picks a test's own limit or retry count over the run's, and words the reports and messages.
 */
#include "execution/outcome.hpp"

#include <exception>
#include <string>

#include "checks.hpp"
#include "platform/platform.hpp"
#include "sections.hpp"
#include "test_runner/assert.hpp"
#include "text/json.hpp"

namespace test_runner {

namespace {
FailurePosition declared_at(const TestDescriptor& test) {
    // Static texts of the table, so the view stays valid.
    return FailurePosition{test.source_file, test.start_line, test.start_col};
}

FailurePosition asserted_at(const SourcePosition& position) {
    // A std::string_view must not be built from a null pointer, so a missing file name becomes an
    // empty text.
    return FailurePosition{position.file != nullptr ? position.file : "", position.line,
                           position.column};
}

std::string position_text(std::string_view file, std::uint64_t line, std::uint64_t column) {
    return platform::native_path(file) + ":" + std::to_string(line) + ":" + std::to_string(column);
}
}  // namespace

// The first function that is set wins, in the order body, test_fn, context_fn. A plain body
// returns nothing, so it is wrapped to return nullopt, which means no failure; it can then fail
// only by an exception or a failed check.
BodyOutcome call_test_fn(const TestDescriptor& test) {
    if (test.body != nullptr) {
        return call_guarded(test, [body = test.body]() -> std::optional<std::string> {
            body();
            return std::nullopt;
        });
    }
    if (test.test_fn != nullptr) {
        return call_guarded(test, test.test_fn);
    }
    if (test.context_fn != nullptr) {
        return call_guarded(test, [&test] { return test.context_fn(test.context); });
    }
    return {true, "the test has no test function", declared_at(test)};
}

namespace {
// `threw`: the body ended by an exception, so the sections after the place
// it was thrown were not reached.
BodyOutcome call_body(const TestDescriptor& test,
                      const std::function<std::optional<std::string>()>& body, bool& threw) {
    // An exception is reported at the test's declaration: where it was thrown
    // is not known.
    threw = true;
    // The first matching handler wins, so the two specific types stand before std::exception. An
    // assertion carries its own position; the other failures fall back to the declaration.
    try {
        std::optional<std::string> failure = body();
        // Reached only when the body returned, so every handler below leaves `threw` true. A
        // failure returned as a text does not count as thrown.
        threw = false;
        if (failure) {
            return {true, std::move(*failure), declared_at(test)};
        }
        return {};
    } catch (const AssertionFailure& failure) {
        return {true, failure.message(), asserted_at(failure.position())};
    } catch (const TestSkipped& skipped) {
        // `failed` stays false and the position empty: settle_result needs only the flag and the
        // reason.
        BodyOutcome outcome;
        outcome.skipped = true;
        outcome.message = skipped.reason;
        return outcome;
    } catch (const std::exception& error) {
        return {true, error.what() + unwound_sections_line(), declared_at(test)};
    } catch (...) {
        platform::rethrow_thread_end();
        return {true,
                "the test threw " + detail::non_standard_exception() + unwound_sections_line(),
                declared_at(test)};
    }
}

// One failure at the first failed check's position: the messages in order,
// each after the first with its own position.
BodyOutcome with_checks(BodyOutcome outcome, std::vector<RecordedCheck> checks) {
    if (checks.empty()) {
        return outcome;
    }
    // Starts from a new outcome, so one failed check turns even a skip into a failure: `skipped`
    // is false here and the skip's reason is dropped. With checks failed at 5:3 and 9:3 and then
    // an exception, the position is 5:3, and the message holds the first text, the one from 9:3
    // and last the exception's.
    BodyOutcome failed{true, std::move(checks.front().message),
                       asserted_at(checks.front().position)};
    const auto add = [&failed](const FailurePosition& at, const std::string& message) {
        failed.message +=
            "\n\nalso failed at " + position_text(at.file, at.line, at.column) + ":\n" + message;
    };
    for (std::size_t i = 1; i < checks.size(); ++i) {
        add(asserted_at(checks[i].position), checks[i].message);
    }
    if (outcome.failed) {
        add(outcome.position, outcome.message);
    }
    return failed;
}
}  // namespace

namespace {
// The runs of a body with sections after its first, until every section
// was tried: one outcome, failed when any run failed, with the failures of
// the runs in order. A skip ends the runs.
BodyOutcome run_other_sections(const TestDescriptor& test,
                               const std::function<std::optional<std::string>()>& body,
                               const CheckScope& checks, BodyOutcome first, bool threw) {
    // Read before with_checks, which clears the flag when a check failed; the skip must still end
    // the runs.
    bool skipped = first.skipped;
    BodyOutcome all = with_checks(std::move(first), checks.take());
    while (!skipped && another_section_run(threw)) {
        BodyOutcome ended = call_body(test, body, threw);
        skipped = ended.skipped;
        BodyOutcome run = with_checks(std::move(ended), checks.take());
        // A later failure is appended and the first one's position kept. If nothing failed before,
        // the failing run replaces the outcome, and so does a skip. A skip after a failure changes
        // nothing, so the test still fails; a passing run leaves `all` as it is.
        if (run.failed && all.failed) {
            all.message +=
                "\n\nalso failed at " +
                position_text(run.position.file, run.position.line, run.position.column) + ":\n" +
                run.message;
        } else if (run.failed || (run.skipped && !all.failed)) {
            all = std::move(run);
        }
    }
    // Also reached when the first run was skipped and the loop never ran.
    end_sections();
    return all;
}
}  // namespace

BodyOutcome call_guarded(const TestDescriptor& test,
                         const std::function<std::optional<std::string>()>& body) {
    // Opened before the first call and kept through the runs of all sections, so that each run's
    // checks can be taken right after it.
    const CheckScope checks;
    bool threw = false;
    BodyOutcome outcome = call_body(test, body, threw);
    if (detail::section_tracker != nullptr) {
        return run_other_sections(test, body, checks, std::move(outcome), threw);
    }
    return with_checks(std::move(outcome), checks.take());
}

std::string checks_report(std::string_view thread_name, std::uint64_t thread_number,
                          std::vector<RecordedCheck> checks) {
    // Joined to an outcome that did not fail, so the result is failed only if there is at least
    // one check.
    const BodyOutcome failed = with_checks(BodyOutcome{}, std::move(checks));
    if (!failed.failed) {
        return {};
    }
    return failure_report(thread_name, thread_number, failed.position, failed.message);
}

std::string failure_report(std::string_view thread_name, std::uint64_t thread_number,
                           const FailurePosition& position, std::string_view message) {
    std::string report = "\nthread '";
    report += thread_name;
    report += "' (" + std::to_string(thread_number) + ") failed at ";
    report += position_text(position.file, position.line, position.column);
    report += ":\n";
    report += message;
    report += '\n';
    return report;
}

TestResult settle_result(const TestDescriptor& test, const BodyOutcome& outcome,
                         std::optional<std::chrono::nanoseconds> exec_time,
                         const std::optional<TimeOptions>& time_options) {
    if (outcome.skipped) {
        // Skipped at run time: ignored, whatever the test expected.
        return {ResultKind::ignored, outcome.message};
    }
    switch (test.should_fail.mode) {
        case ShouldFailMode::no:
            if (outcome.failed) {
                return {ResultKind::failed, {}};
            }
            // Only a test that passed and is not expected to fail can exceed the time. Reaching
            // the critical threshold exactly already counts, and without a measured time nothing
            // is compared.
            if (time_options && time_options->error_on_excess && exec_time &&
                *exec_time >= time_options->threshold(test.kind).critical) {
                return {ResultKind::time_limit_exceeded, {}};
            }
            return {ResultKind::ok, {}};
        case ShouldFailMode::yes:
            break;
        case ShouldFailMode::yes_with_text:
            // The expected text may stand anywhere in the message: "boom" accepts "big boom at 3".
            // A test that did not fail at all goes on to the check after the switch, shared with
            // the mode without a text.
            if (outcome.failed &&
                outcome.message.find(test.should_fail.expected_text) == std::string::npos) {
                // Both texts quoted with their line breaks and quotes
                // escaped, so the message stays one line: the log file keeps
                // a line per result.
                return {ResultKind::failed_with_message,
                        "the failure message " + json_string(outcome.message) +
                            " does not contain the expected text " +
                            json_string(test.should_fail.expected_text)};
            }
            break;
    }
    if (!outcome.failed) {
        return {ResultKind::failed_with_message,
                "the test did not fail as expected; it is declared at " +
                    position_text(test.source_file, test.start_line, test.start_col)};
    }
    return {ResultKind::ok, {}};
}

std::optional<std::chrono::nanoseconds> time_limit_of(const TestDescriptor& test,
                                                      const RunOptions& options) {
    // Zero stands for no limit of its own.
    if (test.time_limit_ns != 0) {
        return std::chrono::nanoseconds(static_cast<std::int64_t>(test.time_limit_ns));
    }
    return options.time_limit;
}

std::uint32_t retries_of(const TestDescriptor& test, const RunOptions& options) {
    // Here a negative count means unset, so a test's own 0 turns retries off even when the run
    // asks for some.
    return test.retries >= 0 ? static_cast<std::uint32_t>(test.retries) : options.retries;
}

namespace {
// Seconds in their shortest decimal form: 2, 2.5, 0.001.
std::string seconds_text(std::chrono::nanoseconds limit) {
    const auto count = static_cast<std::uint64_t>(limit.count());
    std::string text = std::to_string(count / 1'000'000'000);
    std::string fraction = std::to_string(count % 1'000'000'000);
    // The remainder has at most nine digits and is padded to nine, or its place value would be
    // lost: 1'000'000 ns gives "1000000", padded "001000000", trimmed "001", so 0.001 and not 0.1.
    // For 2'000'000'000 ns all the zeros are trimmed and no point is written.
    fraction.insert(0, 9 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        text += '.' + fraction;
    }
    return text;
}
}  // namespace

std::string timed_out_message(std::chrono::nanoseconds limit) {
    return "the test timed out after " + seconds_text(limit) + " s";
}

// Opens with the same words as `ended_before_finish` in run_guard.cpp, so tests cut off by a time
// limit and by a crash read alike.
std::string stopped_by_time_limit_message(std::string_view culprit,
                                          std::chrono::nanoseconds limit) {
    return "the process ended before the test finished: test '" + std::string(culprit) +
           "' timed out after " + seconds_text(limit) + " s";
}

std::string ended_by_time_limit_reason(std::string_view culprit, std::chrono::nanoseconds limit) {
    return "the run ended when '" + std::string(culprit) + "' timed out after " +
           seconds_text(limit) + " s";
}

std::string ended_by_fail_fast_reason(std::string_view failed) {
    return "--fail-fast ended the run when '" + std::string(failed) + "' failed";
}

}  // namespace test_runner
