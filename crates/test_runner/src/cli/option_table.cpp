/*
 * Holds the one table of options that the help output, the argument scanner and option_length
 * consult, and finds entries by id, long name or letter. The table is a compile-time constant in
 * the order of OptionId, so lookup by id is plain indexing, and a static_assert stops the build
 * when the two orders differ. Lookups by name walk the table and return pointers into it, which
 * stay valid for the whole run; a null pointer means there is no such option.
 */
#include "cli/option_table.hpp"

#include <array>

namespace test_runner::detail {

namespace {

// wrap_words keeps these line breaks in the help output but squeezes each run of spaces to one, so
// the padding before `=` shows only here.
constexpr std::string_view color_description =
    "Configure coloring of output:\n"
    "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
    "always = always colorize output;\n"
    "never  = never colorize output;";

constexpr std::string_view format_description =
    "Configure formatting of output:\n"
    "pretty = Print verbose output;\n"
    "terse  = Display one character per test;\n"
    "json   = Output a json document;\n"
    "junit  = Output a JUnit document";

constexpr std::string_view unstable_description =
    "Enable the unstable options and output formats:\n"
    "unstable-options = Allow use of experimental features";

// The empty lines separate paragraphs only in this string: a line without words yields no row in
// the help output. The break after `warn time` does start a new row there.
constexpr std::string_view report_time_description =
    "Show execution time of each test.\n"
    "\n"
    "The warn and critical thresholds of the coloured time display are set by the environment "
    "variables `TEST_TIME_UNIT`, `TEST_TIME_INTEGRATION` and `TEST_TIME_DOCTEST`.\n"
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
    "is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "Not available for --format=terse";

constexpr std::string_view ensure_time_description =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "The time limits are read from the environment variables `TEST_TIME_UNIT`, "
    "`TEST_TIME_INTEGRATION` and `TEST_TIME_DOCTEST`.\n"
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "`CRITICAL_TIME` here means the limit that should not be exceeded by test.";

using enum OptionId;
using enum OptionKind;

// Fields follow the order of OptionSpec: id, letter, long name, hint, kind, hidden, description. A
// new option needs an OptionId at the same position, which also fixes its place in the help
// output. A forgotten row would leave a last entry with id 0, which ids_match_positions rejects.
// `no-capture` and `nocapture` have separate ids, so giving one of each does not count as a
// repeat.
constexpr std::array<OptionSpec, option_count> table = {{
    {include_ignored, '\0', "include-ignored", "", flag, false,
     "Run ignored and not ignored tests"},
    {ignored, '\0', "ignored", "", flag, false, "Run only ignored tests"},
    {force_run_in_process, '\0', "force-run-in-process", "", flag, false,
     "Forces tests to run in-process; this matters only for builds in which a failing test "
     "aborts the whole process"},
    {exclude_should_fail, '\0', "exclude-should-fail", "", flag, false,
     "Excludes tests whose should-fail mode is set"},
    {test, '\0', "test", "", flag, false, "Run tests and not benchmarks"},
    {bench, '\0', "bench", "", flag, false, "Run benchmarks instead of tests"},
    {list, '\0', "list", "", flag, false, "List all tests and benchmarks"},
    {fail_fast, '\0', "fail-fast", "", flag, false,
     "Don't start new tests after the first failure"},
    {help, 'h', "help", "", flag, false, "Display this message"},
    {logfile, '\0', "logfile", "PATH", valued, false,
     "Write logs to the specified file (deprecated)"},
    {no_capture, '\0', "no-capture", "", flag, false,
     "don't capture stdout/stderr of each task, allow printing directly"},
    {nocapture, '\0', "nocapture", "", flag, true, "Deprecated, use `--no-capture`"},
    {test_threads, '\0', "test-threads", "n_threads", valued, false,
     "Number of threads used for running tests in parallel"},
    {skip, '\0', "skip", "FILTER", repeatable, false,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {quiet, 'q', "quiet", "", flag, false,
     "Display one character per test instead of one line. Alias to --format=terse"},
    {exact, '\0', "exact", "", flag, false, "Exactly match filters rather than by substring"},
    {color, '\0', "color", "auto|always|never", valued, false, color_description},
    {format, '\0', "format", "pretty|terse|json|junit", valued, false, format_description},
    {show_output, '\0', "show-output", "", flag, false, "Show captured stdout of successful tests"},
    {unstable, 'U', "", "unstable-options", valued, false, unstable_description},
    {report_time, '\0', "report-time", "", flag, false, report_time_description},
    {ensure_time, '\0', "ensure-time", "", flag, false, ensure_time_description},
    {shuffle, '\0', "shuffle", "", flag, false, "Run tests in random order"},
    {shuffle_seed, '\0', "shuffle-seed", "SEED", valued, false,
     "Run tests in random order; seed the random number generator with SEED"},
    {tags, '\0', "tags", "EXPR", repeatable, true,
     "Run the tests whose tags match EXPR: tags joined by `,` (all of them), each optionally "
     "preceded by `-` (not it), alternatives joined by `|` (any of them); given several times, "
     "a test matching any is run"},
    {show_tags, '\0', "show-tags", "", flag, true, "With --list, show each test's tags"},
}};

// Runs at compile time. Swapping the `test` and `bench` rows, for example, would put id 5 at index
// 4 and fail the build.
constexpr bool ids_match_positions() {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(ids_match_positions(), "option(id) indexes the table by id");

}  // namespace

std::span<const OptionSpec> option_table() {
    return table;
}

const OptionSpec& option(OptionId id) {
    // Relies on the static_assert above and does no range check, so id must be a named enumerator.
    return table[static_cast<std::size_t>(id)];
}

const OptionSpec* find_long_option(std::string_view name) {
    // `unstable` has an empty long name, so without this test an argument such as `--=x` would
    // find it.
    if (name.empty()) {
        return nullptr;
    }
    for (const auto& spec : table) {
        if (spec.long_name == name) {
            return &spec;
        }
    }
    return nullptr;
}

const OptionSpec* find_short_option(std::string_view letter) {
    // Options without a letter store '\0', so a null character would otherwise match the first of
    // them. A multi-byte UTF-8 letter matches nothing.
    if (letter.size() != 1 || letter[0] == '\0') {
        return nullptr;
    }
    for (const auto& spec : table) {
        if (spec.short_name == letter[0]) {
            return &spec;
        }
    }
    return nullptr;
}

std::string_view option_name(const OptionSpec& spec) {
    if (!spec.long_name.empty()) {
        return spec.long_name;
    }
    // A view of the one char inside spec, not a copy, so spec must outlive the result; for
    // `unstable` it reads `U`.
    return {&spec.short_name, 1};
}

}  // namespace test_runner::detail
