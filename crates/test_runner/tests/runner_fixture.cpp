// The fixture executable: one test for every kind of result the runner can
// report, so the output contracts can be checked from outside.

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;

// Writes one line to each standard stream, so a captured report has to account for both
// `std::cout` and `std::cerr`. It passes, which makes it the case for output that belongs to a
// successful test.
void prints_and_passes() {
    std::cout << "line one\n";
    std::cerr << "line two\n";
}

// Prints bytes that report formats have to escape or replace: the quote, backslash and control
// characters matter in JSON, while `]]>` would end a CDATA section and `<?` would open a
// processing instruction in XML. The byte 0xff can't occur in valid UTF-8.
void prints_special_characters() {
    // The literal is split after `\x01` because a hex escape takes every hex digit that follows:
    // joined with "del", it would swallow the `d` and the `e`.
    std::cout << "quote \" backslash \\ tab\tctrl\x01"
                 "del\x7f cdata ]]> pi <? bad \xff\n";
}

// Stands for an example in a document: its entry has the kind `documentation` and a name with
// spaces, a slash and parentheses, unlike the `group::test` names around it.
void guide_example() {}

// Prints before it fails, so the report has both captured output and an assertion message to show
// for one test.
void assert_eq_mismatch() {
    std::cout << "before failure\n";
    assert_eq(1, 2);
}

// Fails by a plain standard exception instead of an assertion, so the report has only the text
// "boom" to go by.
void throws_exception() {
    throw std::runtime_error("boom");
}

// The body is empty because its entry sets `ignore`; what matters is the `ignore_message` beside
// it, "needs a database".
void ignored_with_message() {}

// Differs from the one above only in its entry, which sets `ignore` and no message.
void ignored_without_message() {}

void integration_passes() {}

// The same mismatch as in `assert_eq_mismatch`, but its entry sets `ShouldFailMode::yes` without a
// text, so the failure is the wanted result whatever its message.
void fails_as_expected() {
    assert_eq(1, 2);
}

// Returns normally although its entry sets `ShouldFailMode::yes`: the missing failure is what has
// to be reported.
void passes_unexpectedly() {}

// Fails, but with the wrong text: its entry expects "bang", which "boom" doesn't contain.
void throws_other_text() {
    throw std::runtime_error("boom");
}

// The text contains the expected "boom" without being equal to it, so this entry tells a search
// for the text from a comparison of the whole message.
void throws_expected_text() {
    throw std::runtime_error("big boom");
}

// One second past a minute, to cross a 60-second mark. Its entry is marked ignored because of the
// wait.
void sleeps_over_a_minute() {
    std::this_thread::sleep_for(std::chrono::seconds(61));
}

// Long enough to give a measured time clearly above zero, yet short enough for the entry to stay
// enabled.
void sleeps_300ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Spelled out instead of taken from `__FILE__`, so the reported path doesn't vary with how the
// build names its sources.
constexpr std::string_view source = "crates/test_runner/tests/runner_fixture.cpp";

using test_runner::ShouldFailMode;
using test_runner::TestKind;

// Spans are those of each test function's name above.
constexpr test_runner::TestDescriptor tests[] = {
    {.name = "capture::prints_and_passes",
     .source_file = source,
     .start_line = 15,
     .start_col = 6,
     .end_line = 15,
     .end_col = 23,
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&prints_and_passes>},
    {.name = "capture::prints_special_characters",
     .source_file = source,
     .start_line = 20,
     .start_col = 6,
     .end_line = 20,
     .end_col = 31,
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&prints_special_characters>},
    {.name = "docs/guide.md - example (line 7)",
     .source_file = source,
     .start_line = 25,
     .start_col = 6,
     .end_line = 25,
     .end_col = 19,
     .kind = TestKind::documentation,
     .test_fn = &test_runner::test_fn<&guide_example>},
    {.name = "failing::assert_eq_mismatch",
     .source_file = source,
     .start_line = 27,
     .start_col = 6,
     .end_line = 27,
     .end_col = 24,
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&assert_eq_mismatch>},
    {.name = "failing::throws_exception",
     .source_file = source,
     .start_line = 32,
     .start_col = 6,
     .end_line = 32,
     .end_col = 22,
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&throws_exception>},
    {.name = "ignored::with_message",
     .ignore = true,
     .ignore_message = "needs a database",
     .source_file = source,
     .start_line = 36,
     .start_col = 6,
     .end_line = 36,
     .end_col = 26,
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&ignored_with_message>},
    {.name = "ignored::without_message",
     .ignore = true,
     .source_file = source,
     .start_line = 38,
     .start_col = 6,
     .end_line = 38,
     .end_col = 29,
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&ignored_without_message>},
    {.name = "integration_passes",
     .source_file = source,
     .start_line = 40,
     .start_col = 6,
     .end_line = 40,
     .end_col = 24,
     .kind = TestKind::integration,
     .test_fn = &test_runner::test_fn<&integration_passes>},
    {.name = "should_fail::any_failure",
     .source_file = source,
     .start_line = 42,
     .start_col = 6,
     .end_line = 42,
     .end_col = 23,
     .should_fail = {ShouldFailMode::yes},
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&fails_as_expected>},
    {.name = "should_fail::but_passes",
     .source_file = source,
     .start_line = 46,
     .start_col = 6,
     .end_line = 46,
     .end_col = 25,
     .should_fail = {ShouldFailMode::yes},
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&passes_unexpectedly>},
    {.name = "should_fail::expected_text_differs",
     .source_file = source,
     .start_line = 48,
     .start_col = 6,
     .end_line = 48,
     .end_col = 23,
     .should_fail = {ShouldFailMode::yes_with_text, "bang"},
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&throws_other_text>},
    {.name = "should_fail::expected_text_matches",
     .source_file = source,
     .start_line = 52,
     .start_col = 6,
     .end_line = 52,
     .end_col = 26,
     .should_fail = {ShouldFailMode::yes_with_text, "boom"},
     .kind = TestKind::unit,
     .test_fn = &test_runner::test_fn<&throws_expected_text>},
    {.name = "slow::over_a_minute",
     .ignore = true,
     .ignore_message = "takes over a minute",
     .source_file = source,
     .start_line = 56,
     .start_col = 6,
     .end_line = 56,
     .end_col = 26,
     .kind = TestKind::integration,
     .test_fn = &test_runner::test_fn<&sleeps_over_a_minute>},
    {.name = "slow::sleeps_300ms",
     .source_file = source,
     .start_line = 60,
     .start_col = 6,
     .end_line = 60,
     .end_col = 18,
     .kind = TestKind::integration,
     .test_fn = &test_runner::test_fn<&sleeps_300ms>},
};

}  // namespace

#if defined(RUNNER_FIXTURE_NO_MAIN)
// Built without its entry into an executable that adds a reporter of its own.
std::span<const test_runner::TestDescriptor> runner_fixture_table() {
    // The span refers to the table itself, which has static storage, so it stays valid for the
    // whole run.
    return tests;
}
#else
// Hands the table over explicitly; the tests here are listed by hand in `tests`, so a new function
// runs only once it has an entry there.
int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
#endif
