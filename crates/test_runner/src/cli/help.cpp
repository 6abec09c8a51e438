/*
 * Builds the complete help text as one string and leaves printing to the caller. The usage line
 * comes first, then a row for each option that is not hidden, then fixed paragraphs and the
 * attribute entries. Options come from the shared table, so a new row there shows up here without
 * a change, while columns and wrapping are left to the layout functions in detail.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "cli/help_format.hpp"
#include "cli/option_table.hpp"
#include "cli/parse.hpp"

namespace test_runner {

namespace {

// Ends with the heading of the attribute section, so the attribute entries must be appended
// directly after it. The last option row already ends its line, so the two leading breaks leave
// two blank lines before the first paragraph.
constexpr std::string_view closing_paragraphs =
    "\n\nThe FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters."
    "\n\nBy default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1)."
    "\n\nBy default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel."
    "\n\nAll tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default."
    "\n\nTest Attributes:\n\n";

constexpr std::size_t attribute_line_width = 80;

struct Attribute {
    std::string_view marker;
    std::string_view explanation;
};

// Markers are written bare, because attribute_entry adds the backquotes and the dash.
constexpr Attribute attributes[] = {
    {"TestDescriptor{.name, .test_fn}",
     "A test: an entry of the static table handed to test_runner::test_main_static. Its test "
     "function takes no arguments."},
    {"TEST_RUNNER_BENCH(name, bencher)",
     "A benchmark: its function takes one test_runner::Bencher& and hands the work to time to "
     "bencher.iter. --bench measures it; other runs call it once, as a test."},
    {".should_fail = {ShouldFailMode::yes}",
     "The test passes only if its function fails (a failed assertion or an exception). Given as "
     "{ShouldFailMode::yes_with_text, \"text\"}, the failure message must also contain that "
     "text."},
    {".ignore = true",
     "The test is not run in normal runs; .ignore_message may say why. Running with --ignored or "
     "--include-ignored runs these tests."},
};

}  // namespace

std::string help_text(std::string_view program) {
    using detail::option_table;
    // Affects the indent of the rows, so it must be known before the first one is built. One
    // letter in the table is enough: because of `-h`, rows without a letter gain four spaces,
    // which lines up the long names.
    const bool any_short = std::any_of(option_table().begin(), option_table().end(),
                                       [](const auto& spec) { return spec.short_name != '\0'; });
    std::string text = "Usage: ";
    text += program.empty() ? std::string_view("...") : program;
    text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    for (const auto& spec : option_table()) {
        if (!spec.hidden) {
            text += detail::option_row(spec, any_short);
            text += '\n';
        }
    }
    text += closing_paragraphs;
    for (const auto& attribute : attributes) {
        text +=
            detail::attribute_entry(attribute.marker, attribute.explanation, attribute_line_width);
    }
    return text;
}

}  // namespace test_runner
