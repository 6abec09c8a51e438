// The command line in process: every error message, the order in which the
// checks run, and the options a valid command line settles.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "cli/parse.hpp"
#include "test_runner/table.hpp"
#include "text/decimal.hpp"

using test_runner::assert_eq;
using test_runner::fail;

namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// Puts a comma before an item once there is text in front of it. A trailing empty item therefore
// shows as a final comma: the filters a, b, - and "" become "a,b,-,", as one row of scanner_shapes
// expects.
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}

// Integer division drops any part below a millisecond, so two durations that differ by less than
// that can print alike. huge_thresholds_saturate compares raw counts for this reason.
std::string millis(std::chrono::nanoseconds duration) {
    return std::to_string(duration.count() / 1'000'000);
}

// A compact, complete picture of the options, so one string comparison
// covers every field. Defaults are left out to keep the cases readable.
std::string describe(const test_runner::RunOptions& o) {
    using namespace test_runner;
    // The pieces appear in the order of the checks below, not in the order of the arguments, so
    // expected strings must follow this order. A new option needs a line here before any case can
    // see it.
    std::string out;
    const auto add = [&](std::string item) { out += (out.empty() ? "" : " ") + item; };
    if (o.list)
        add("list");
    if (!o.filters.empty())
        add("filters=" + join(o.filters));
    if (o.exact)
        add("exact");
    if (!o.skip.empty())
        add("skip=" + join(o.skip));
    if (o.ignored == IgnoredMode::include)
        add("include-ignored");
    if (o.ignored == IgnoredMode::only)
        add("ignored-only");
    // Printed when switched off, because running tests is the default; --bench alone yields
    // "no-tests benchmarks".
    if (!o.run_tests)
        add("no-tests");
    if (o.bench_benchmarks)
        add("benchmarks");
    // Tests whether a value is present, not whether it is empty: "--logfile=" prints "logfile="
    // with nothing after it.
    if (o.logfile)
        add("logfile=" + *o.logfile);
    if (o.nocapture)
        add("nocapture");
    // Only the two forced modes are printed. The automatic mode is the default, so "--color auto"
    // describes as "defaults".
    if (o.color == ColorMode::always)
        add("color=always");
    if (o.color == ColorMode::never)
        add("color=never");
    // The pretty format prints nothing, being the default. That is how "--quiet --format pretty"
    // can show that an explicit format overrides the quiet switch.
    if (o.format == OutputFormat::terse)
        add("terse");
    if (o.format == OutputFormat::json)
        add("json");
    if (o.format == OutputFormat::junit)
        add("junit");
    if (o.show_output)
        add("show-output");
    if (o.test_threads)
        add("threads=" + std::to_string(*o.test_threads));
    if (o.shuffle)
        add("shuffle");
    // The seed is optional, so a seed of 0 is still printed as "seed=0" and stays distinct from no
    // seed at all.
    if (o.shuffle_seed)
        add("seed=" + std::to_string(*o.shuffle_seed));
    if (o.time_options) {
        // Prints one mode word, then warn/critical pairs in milliseconds for unit, integration and
        // doctest, in that order. With both time options given the word is "ensure-time", since
        // error_on_excess is then set.
        const TimeOptions& t = *o.time_options;
        add(std::string(t.error_on_excess ? "ensure-time" : "report-time") + "=" +
            millis(t.unit.warn) + "/" + millis(t.unit.critical) + "," + millis(t.integration.warn) +
            "/" + millis(t.integration.critical) + "," + millis(t.doctest.warn) + "/" +
            millis(t.doctest.critical));
    }
    if (o.fail_fast)
        add("fail-fast");
    if (o.exclude_should_fail)
        add("exclude-should-fail");
    if (o.force_run_in_process)
        add("force-run-in-process");
    // The variable is kept either as a count or as an error text, and both are shown, so a bad
    // value that did not stop parsing is still visible to the cases.
    if (o.threads_variable)
        add("threads-variable=" + (o.threads_variable->count
                                       ? std::to_string(*o.threads_variable->count)
                                       : "error(" + o.threads_variable->error + ")"));
    if (o.min_stack)
        add("min-stack=" + std::to_string(*o.min_stack));
    if (o.no_color)
        add("no-color");
    // The index counts from zero, so "shard=2/3" is the last of three shards.
    if (const auto& shard = o.engine.shard)
        add("shard=" + std::to_string(shard->index) + "/" + std::to_string(shard->total));
    if (o.engine.shard_status_file)
        add("status-file=" + *o.engine.shard_status_file);
    if (o.engine.premature_exit_file)
        add("premature-exit-file=" + *o.engine.premature_exit_file);
    if (o.engine.xml_output_file)
        add("xml=" + *o.engine.xml_output_file);
    if (o.isolation.enabled)
        add("isolate");
    if (o.isolation.channel)
        add("child-channel=" + *o.isolation.channel);
    // A named result for the empty case, so that expected strings read "ok: defaults" instead of
    // ending in a bare space.
    return out.empty() ? "defaults" : out;
}

// Turns each of the four result kinds into a string with its own prefix, so a case checks the kind
// and the content in one comparison. "error" and "fatal" are different result types, and a case
// that mixes them up fails.
std::string outcome(const test_runner::ParseResult& result) {
    if (const auto* options = std::get_if<test_runner::RunOptions>(&result)) {
        return "ok: " + describe(*options);
    }
    if (const auto* help = std::get_if<test_runner::HelpRequest>(&result)) {
        return "help: " + help->program;
    }
    if (const auto* error = std::get_if<test_runner::CliError>(&result)) {
        return "error: " + error->message;
    }
    // The last kind is fetched without a test. If ParseResult gains another alternative, std::get
    // throws here until a branch is added above.
    return "fatal: " + std::get<test_runner::FatalError>(result).message;
}

// Puts "prog" in front because the first argument is the program path, which help requests report
// back. The environment is built from the given map, so variables set in the real process do not
// affect the cases.
std::string parse(std::vector<std::string> args, Vars env = {}) {
    args.insert(args.begin(), "prog");
    return outcome(test_runner::parse_options(args, test_runner::Environment::of(std::move(env))));
}

// One command line without the program path, the variables set for it, and the expected text from
// outcome. An empty env means that no variable is set.
struct Case {
    std::vector<std::string> args;
    Vars env;
    std::string expected;
};

void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const std::string actual = parse(c.args, c.env);
        if (actual != c.expected) {
            fail("args [" + join(c.args) + "]:\n  expected: " + c.expected +
                 "\n  actual:   " + actual);
        }
    }
}

// The value is empty on purpose: being set is enough to permit -U. A value that is not valid text
// does not count as set, as a row in unstable_switch_and_flags shows.
const Vars allow = {{"TEST_ALLOW_UNSTABLE", ""}};
// The switch and its value are two separate arguments. Cases use it alone or through with_u, and
// it needs the variable in allow to be accepted.
const std::vector<std::string> u = {"-U", "unstable-options"};

// Puts the switch in front of the given arguments. In front it cannot be swallowed as the value of
// a preceding option or turned into a filter by "--".
std::vector<std::string> with_u(std::vector<std::string> args) {
    args.insert(args.begin(), u.begin(), u.end());
    return args;
}

// Adds the permission to a case's own variables. Inserting into a map keeps existing keys, so a
// TEST_ALLOW_UNSTABLE given by the case would win.
Vars allow_and(Vars more) {
    more.insert(allow.begin(), allow.end());
    return more;
}

// Default thresholds in the layout describe prints: warn/critical in milliseconds for unit,
// integration and doctest.
const std::string time_defaults = "50/100,500/1000,500/1000";

// Covers how arguments are split into options, values and filters. An option that needs a value
// takes the next argument whatever it looks like, so "--skip --list" skips names containing
// "--list". "--logfile=" already has its value, an empty one, so the "f" after it is a filter.
// Only the first "--" ends the options; a second is a filter, as are "-" and "".
void scanner_shapes() {
    check_cases({
        {{}, {}, "ok: defaults"},
        {{"a", "--exact", "b", "-", ""}, {}, "ok: filters=a,b,-, exact"},
        {{"--", "--list", "-q", "--"}, {}, "ok: filters=--list,-q,--"},
        {{"--skip", "x", "--skip=y", "--skip", "--list"}, {}, "ok: skip=x,y,--list"},
        {{"--logfile", "--list"}, {}, "ok: logfile=--list"},
        {{"--logfile", "--"}, {}, "ok: logfile=--"},
        {{"--logfile=", "f"}, {}, "ok: filters=f logfile="},
        {{"--logfile=a=b"}, {}, "ok: logfile=a=b"},
        {{"--test-threads=1"}, {}, "ok: threads=1"},
        {{"--test-threads", "+8"}, {}, "ok: threads=8"},
        {{"-q"}, {}, "ok: terse"},
        {{"-qh"}, {}, "help: prog"},
        {{"--nocapture"}, {}, "ok: nocapture"},
        {{"--no-capture", "--nocapture"}, {}, "ok: nocapture"},
        {{"--quiet", "--format", "pretty"}, {}, "ok: defaults"},
        {{"--format=terse"}, {}, "ok: terse"},
        {{"--color", "always"}, {}, "ok: color=always"},
        {{"--color=never"}, {}, "ok: color=never"},
        {{"--color", "auto"}, {}, "ok: defaults"},
        {{"--bench"}, {}, "ok: no-tests benchmarks"},
        {{"--bench", "--test"}, {}, "ok: benchmarks"},
        {{"--ignored"}, {}, "ok: ignored-only"},
        {{"--include-ignored", "--list", "--show-output"},
         {},
         "ok: list include-ignored show-output"},
    });
}

// Faults the scan itself finds. A single dash starts a group of short options read one character
// at a time: "-help" accepts h and stops at e, and "-h=x" stops at "=". A character means a whole
// UTF-8 sequence, and an invalid byte is reported as U+FFFD, written here as its three bytes. A
// repeated short option is named by its long name if it has one, so "-qq" reports quiet but a
// second -U reports U.
void scanner_errors() {
    check_cases({
        {{"--frobnicate"}, {}, "error: Unrecognized option: 'frobnicate'"},
        {{"--frobnicate=1"}, {}, "error: Unrecognized option: 'frobnicate'"},
        {{"--=x"}, {}, "error: Unrecognized option: ''"},
        {{"-x"}, {}, "error: Unrecognized option: 'x'"},
        {{"-qx"}, {}, "error: Unrecognized option: 'x'"},
        {{"-h=x"}, {}, "error: Unrecognized option: '='"},
        {{"-\xc3\xa9"}, {}, "error: Unrecognized option: '\xc3\xa9'"},
        {{"--\xff"}, {}, "error: Unrecognized option: '\xef\xbf\xbd'"},
        {{"--U"}, {}, "error: Unrecognized option: 'U'"},
        {{"-help"}, {}, "error: Unrecognized option: 'e'"},
        {{"--list=yes"}, {}, "error: Option 'list' does not take an argument"},
        {{"--list="}, {}, "error: Option 'list' does not take an argument"},
        {{"--test-threads"}, {}, "error: Argument to option 'test-threads' missing"},
        {{"--skip"}, {}, "error: Argument to option 'skip' missing"},
        {{"-U"}, {}, "error: Argument to option 'U' missing"},
        {{"-qU"}, {}, "error: Argument to option 'U' missing"},
        {{"--list", "--list"}, {}, "error: Option 'list' given more than once"},
        {{"-h", "--help"}, {}, "error: Option 'help' given more than once"},
        {{"-qq"}, {}, "error: Option 'quiet' given more than once"},
        {{"-Ua", "-U", "b"}, {}, "error: Option 'U' given more than once"},
        {{"--logfile", "a", "--logfile=b"}, {}, "error: Option 'logfile' given more than once"},
        // Repeats are reported in table order once the scan is through.
        {{"--shuffle", "--shuffle", "--list", "--list"},
         {},
         "error: Option 'list' given more than once"},
        // A scan error anywhere wins over a repeat seen earlier.
        {{"--list", "--list", "--bogus"}, {}, "error: Unrecognized option: 'bogus'"},
        // After "--" nothing is an option, so nothing repeats.
        {{"--list", "--", "--list"}, {}, "ok: list filters=--list"},
    });
}

// Help is decided after the scan and the repeat check, but before the unstable switch and the
// values are looked at. So "-h -U nonsense" gives help without any permission, while "--help
// --frobnicate" is still an error.
void help_wins_only_over_value_checks() {
    check_cases({
        {{"--help"}, {}, "help: prog"},
        {{"--list", "--help", "filter", "--test-threads", "0"}, {}, "help: prog"},
        {{"-h", "--format", "xml", "--color", "x", "--fail-fast"}, {}, "help: prog"},
        {{"-h", "-U", "nonsense"}, {}, "help: prog"},
        {{"--help", "--frobnicate"}, {}, "error: Unrecognized option: 'frobnicate'"},
        {{"--help", "--list=1"}, {}, "error: Option 'list' does not take an argument"},
        {{"--help", "--help"}, {}, "error: Option 'help' given more than once"},
        {{"--help", "--logfile"}, {}, "error: Argument to option 'logfile' missing"},
        {{"--", "--help"}, {}, "ok: filters=--help"},
    });
    // Without arguments at all the program path is unknown.
    assert_eq(outcome(test_runner::parse_options({}, test_runner::Environment::of({}))),
              std::string("ok: defaults"));
    // The path is reported unchanged, including its space.
    const std::vector<std::string> only_help = {"/bin/x y", "-h"};
    assert_eq(outcome(test_runner::parse_options(only_help, test_runner::Environment::of({}))),
              std::string("help: /bin/x y"));
}

void unstable_switch_and_flags() {
    // The shared ending of these messages. The wording before it differs: most switches are called
    // a "flag", shuffle-seed an "option", and json and junit a "format".
    const std::string tail = " is only accepted together with -U unstable-options";
    // Permission is checked before the value of -U, so "nonsense" without the variable gets the
    // message about the variable. A value attached to a short option is taken literally:
    // "-U=unstable-options" passes "=unstable-options", which is not recognised, while
    // "-Uunstable-options" works.
    check_cases({
        {{"-U", "unstable-options"},
         {},
         "error: the option `U` is only accepted when TEST_ALLOW_UNSTABLE is set"},
        {{"-U", "unstable-options"},
         {{"TEST_ALLOW_UNSTABLE", "\xff"}},
         "error: the option `U` is only accepted when TEST_ALLOW_UNSTABLE is set"},
        {{"-U", "nonsense"},
         {},
         "error: the option `U` is only accepted when TEST_ALLOW_UNSTABLE is set"},
        {{"-U", "nonsense"}, allow, "error: Unrecognized option to `U`"},
        {{"-U", "unstable-options"}, allow, "ok: defaults"},
        {{"-Uunstable-options", "--fail-fast"}, allow, "ok: fail-fast"},
        {{"-qUunstable-options", "--format", "json"}, allow, "ok: json"},
        {{"-U=unstable-options"}, allow, "error: Unrecognized option to `U`"},
        {{"--fail-fast"}, {}, "error: The \"fail-fast\" flag" + tail},
        {{"--force-run-in-process"}, {}, "error: The \"force-run-in-process\" flag" + tail},
        {{"--exclude-should-fail"}, {}, "error: The \"exclude-should-fail\" flag" + tail},
        {{"--report-time"}, {}, "error: The \"report-time\" flag" + tail},
        {{"--ensure-time"}, {}, "error: The \"ensure-time\" flag" + tail},
        {{"--shuffle"}, {}, "error: The \"shuffle\" flag" + tail},
        {{"--shuffle-seed", "7"}, {}, "error: The \"shuffle-seed\" option" + tail},
        {{"--format", "json"}, {}, "error: The \"json\" format" + tail},
        {{"--format", "junit"}, {}, "error: The \"junit\" format" + tail},
        // The unstable flags are checked in a fixed order, whatever the argument order.
        {{"--ensure-time", "--fail-fast", "--exclude-should-fail"},
         {},
         "error: The \"exclude-should-fail\" flag" + tail},
        {{"--shuffle", "--report-time"}, {}, "error: The \"report-time\" flag" + tail},
        {with_u({"--force-run-in-process", "--exclude-should-fail", "--fail-fast", "--shuffle",
                 "--shuffle-seed", "7", "--format", "junit"}),
         allow, "ok: junit shuffle seed=7 fail-fast exclude-should-fail force-run-in-process"},
    });
}

// Both options use the same three reasons for a bad number, but only the thread count refuses
// zero: "+0" is an error there and a valid seed. The seed rows sit at the 64-bit limit, where
// 18446744073709551615 is accepted and one more is too large.
void number_arguments() {
    check_cases({
        {{"--test-threads", "0"}, {}, "error: argument for --test-threads must not be 0"},
        {{"--test-threads", "+0"}, {}, "error: argument for --test-threads must not be 0"},
        {{"--test-threads", "x"},
         {},
         "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads="},
         {},
         "error: argument for --test-threads must be a number > 0 (error: cannot parse integer "
         "from empty string)"},
        {{"--test-threads", "-1"},
         {},
         "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads", "99999999999999999999"},
         {},
         "error: argument for --test-threads must be a number > 0 (error: number too large to fit "
         "in target type)"},
        {with_u({"--shuffle-seed", "-1"}), allow,
         "error: argument for --shuffle-seed must be a number (error: invalid digit found in "
         "string)"},
        {with_u({"--shuffle-seed", ""}), allow,
         "error: argument for --shuffle-seed must be a number (error: cannot parse integer from "
         "empty string)"},
        {with_u({"--shuffle-seed", "18446744073709551616"}), allow,
         "error: argument for --shuffle-seed must be a number (error: number too large to fit in "
         "target type)"},
        {with_u({"--shuffle-seed", "18446744073709551615"}), allow,
         "ok: seed=18446744073709551615"},
        {with_u({"--shuffle-seed", "+0"}), allow, "ok: seed=0"},
    });
}

void number_parser_reasons() {
    using namespace test_runner::detail;
    // An empty error marks a row that must parse, and only then is value compared; the zeros in
    // the failing rows are never read.
    struct NumberCase {
        std::string_view text;
        std::string_view error;
        std::uint64_t value;
    };
    const NumberCase cases[] = {
        {"", number_empty, 0},
        {"+", number_invalid_digit, 0},
        {"-", number_invalid_digit, 0},
        {"++1", number_invalid_digit, 0},
        {" 1", number_invalid_digit, 0},
        {"1 ", number_invalid_digit, 0},
        {"1_000", number_invalid_digit, 0},
        {"0x10", number_invalid_digit, 0},
        {"\xd9\xa3", number_invalid_digit, 0},  // a non-ASCII digit
        {"007", {}, 7},
        {"+18446744073709551615", {}, UINT64_MAX},
        {"18446744073709551616", number_too_large, 0},
        // The first fault from the left decides.
        {"99999999999999999999x", number_too_large, 0},
        {"1x99999999999999999999", number_invalid_digit, 0},
    };
    // Both sides become text of the same form, either the number or "error " and the reason, so
    // one comparison covers success and failure.
    for (const auto& c : cases) {
        const ParsedNumber parsed = parse_unsigned(c.text);
        const std::string actual =
            parsed.value ? std::to_string(*parsed.value) : "error " + std::string(parsed.error);
        const std::string expected =
            c.error.empty() ? std::to_string(c.value) : "error " + std::string(c.error);
        if (actual != expected) {
            fail("parse_unsigned(\"" + std::string(c.text) + "\") gave " + actual + ", expected " +
                 expected);
        }
    }
    // The second argument is the largest value allowed, and it is inclusive: 255 passes and 256 is
    // too large.
    assert_eq(parse_unsigned("256", 255).error, number_too_large);
    assert_eq(*parse_unsigned("255", 255).value, std::uint64_t{255});
}

// When several things are wrong, exactly one is reported, and the pairs below fix which. Read
// together they give the order: time thresholds, the clash of the two ignored options, thread
// count, colour, format. Moving a check in the parser changes which message a user sees and breaks
// a row here. In the row with a bad TEST_TIME_UNIT but no time option, the seed is reported
// because the thresholds are not read at all.
void value_checks_and_their_order() {
    check_cases({
        {{"--ignored", "--include-ignored"},
         {},
         "error: the options --include-ignored and --ignored are mutually exclusive"},
        {{"--color", "yes"},
         {},
         "error: argument for --color must be auto, always, or never (was yes)"},
        {{"--color", "\xff"},
         {},
         "error: argument for --color must be auto, always, or never (was \xef\xbf\xbd)"},
        {{"--color", "Always"},
         {},
         "error: argument for --color must be auto, always, or never (was Always)"},
        {{"--format", "xml"},
         {},
         "error: argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"--format="},
         {},
         "error: argument for --format must be pretty, terse, json or junit (was )"},
        // Each pair: the earlier check of the fixed order reports.
        {{"--format", "xml", "--color", "x"},
         {},
         "error: argument for --color must be auto, always, or never (was x)"},
        {{"--color", "x", "--test-threads", "0"},
         {},
         "error: argument for --test-threads must not be 0"},
        {{"--test-threads", "0", "--ignored", "--include-ignored"},
         {},
         "error: the options --include-ignored and --ignored are mutually exclusive"},
        {{"--ignored", "--include-ignored", "--shuffle-seed", "x"},
         {},
         "error: The \"shuffle-seed\" option is only accepted together with -U unstable-options"},
        {{"--shuffle-seed", "x", "--shuffle"},
         {},
         "error: The \"shuffle\" flag is only accepted together with -U unstable-options"},
        {{"--format", "json", "-U", "x"}, allow, "error: Unrecognized option to `U`"},
        {with_u({"--report-time", "--ignored", "--include-ignored"}),
         allow_and({{"TEST_TIME_UNIT", "1"}}),
         "fatal: Duration variable TEST_TIME_UNIT expected to have 2 numbers separated by comma, "
         "but got 1"},
        {with_u({"--shuffle-seed", "x"}), allow_and({{"TEST_TIME_UNIT", "1"}}),
         "error: argument for --shuffle-seed must be a number (error: invalid digit found in "
         "string)"},
        {{"--logfile", "out.log", "--list"}, {}, "ok: list logfile=out.log"},
    });
}

// TEST_NOCAPTURE is on for anything except exactly "0", so the empty string and "00" switch it on.
// The shuffle variables count only once -U is accepted; without it even a malformed seed goes
// unnoticed. A threshold is split at its first comma, so "1,2,3" complains about "2,3", and spaces
// are not trimmed, so "5, 6" complains about " 6". Warn may equal critical, as in "300,300", but
// must not exceed it.
void environment_variables() {
    check_cases({
        {{}, {{"TEST_NOCAPTURE", "1"}}, "ok: nocapture"},
        {{}, {{"TEST_NOCAPTURE", ""}}, "ok: nocapture"},
        {{}, {{"TEST_NOCAPTURE", "00"}}, "ok: nocapture"},
        {{}, {{"TEST_NOCAPTURE", "0"}}, "ok: defaults"},
        {{}, {{"TEST_SHUFFLE", "1"}, {"TEST_SHUFFLE_SEED", "x"}}, "ok: defaults"},
        {u, allow_and({{"TEST_SHUFFLE", "yes"}}), "ok: shuffle"},
        {u, allow_and({{"TEST_SHUFFLE", "0"}}), "ok: defaults"},
        {u, allow_and({{"TEST_SHUFFLE_SEED", "+42"}}), "ok: seed=42"},
        {u, allow_and({{"TEST_SHUFFLE_SEED", "4x"}}),
         "fatal: TEST_SHUFFLE_SEED is `4x`, should be a number."},
        {u, allow_and({{"TEST_SHUFFLE_SEED", ""}}),
         "fatal: TEST_SHUFFLE_SEED is ``, should be a number."},
        {u, allow_and({{"TEST_SHUFFLE_SEED", "\xff"}}),
         "fatal: TEST_SHUFFLE_SEED is `\xef\xbf\xbd`, should be a number."},
        // The option wins over the variable, which is then not even read.
        {with_u({"--shuffle-seed", "5"}), allow_and({{"TEST_SHUFFLE_SEED", "x"}}), "ok: seed=5"},
        {with_u({"--report-time"}), allow, "ok: report-time=" + time_defaults},
        {with_u({"--ensure-time"}), allow, "ok: ensure-time=" + time_defaults},
        {with_u({"--report-time", "--ensure-time"}),
         allow_and({{"TEST_TIME_UNIT", "+1,2"},
                    {"TEST_TIME_INTEGRATION", "300,300"},
                    {"TEST_TIME_DOCTEST", "0,7"}}),
         "ok: ensure-time=1/2,300/300,0/7"},
        {with_u({"--report-time"}), allow_and({{"TEST_TIME_INTEGRATION", "300"}}),
         "fatal: Duration variable TEST_TIME_INTEGRATION expected to have 2 numbers separated by "
         "comma, but got 300"},
        {with_u({"--report-time"}), allow_and({{"TEST_TIME_INTEGRATION", "a,500"}}),
         "fatal: Duration value in variable TEST_TIME_INTEGRATION is expected to be a number, but "
         "got a"},
        {with_u({"--ensure-time"}), allow_and({{"TEST_TIME_DOCTEST", "5, 6"}}),
         "fatal: Duration value in variable TEST_TIME_DOCTEST is expected to be a number, but "
         "got  6"},
        {with_u({"--report-time"}), allow_and({{"TEST_TIME_UNIT", "1,2,3"}}),
         "fatal: Duration value in variable TEST_TIME_UNIT is expected to be a number, but got "
         "2,3"},
        {with_u({"--report-time"}), allow_and({{"TEST_TIME_UNIT", ","}}),
         "fatal: Duration value in variable TEST_TIME_UNIT is expected to be a number, but got "},
        {with_u({"--report-time"}), allow_and({{"TEST_TIME_INTEGRATION", "800,300"}}),
         "fatal: Test execution warn time should be less or equal to the critical time"},
        // Unit is read before integration, integration before doctest.
        {with_u({"--report-time"}),
         allow_and({{"TEST_TIME_DOCTEST", "x"}, {"TEST_TIME_INTEGRATION", "2,1"}}),
         "fatal: Test execution warn time should be less or equal to the critical time"},
        // A value that is not text counts as unset.
        {with_u({"--report-time"}), allow_and({{"TEST_TIME_UNIT", "\xff"}}),
         "ok: report-time=" + time_defaults},
        // Without a time option the thresholds are never read.
        {u, allow_and({{"TEST_TIME_INTEGRATION", "300"}}), "ok: defaults"},
    });
}

// Each variable is looked up only when the options say it is needed, and
// all of them during parsing: a valid command line ends with the variables
// every run consults.
void environment_read_only_when_needed() {
    // reads lists the names looked up, in order and separated by spaces. An empty string means the
    // parser must finish without consulting the environment.
    struct ReadCase {
        std::vector<std::string> args;
        std::string reads;
    };
    // The lookups that end every successful parse. The leading space joins them to the names
    // before them, so each row using this must put at least one name in front; the recorder below
    // writes no space before its first name.
    const std::string run =
        " TEST_TIME_LIMIT TEST_RETRIES TEST_REPEAT MIN_STACK NO_COLOR TERM TERMINFO TERMINFO_DIRS "
        "HOME "
        "MSYSCON "
        "TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE TEST_PREMATURE_EXIT_FILE "
        "XML_OUTPUT_FILE TEST_TRACE_FILE TEST_ISOLATE TEST_RUNNER_ISOLATED_CHILD TEST_TAGS "
        "TEST_RUNNER_LIST_TAGS TESTBRIDGE_TEST_ONLY";
    // Giving an option on the command line removes the lookup of its variable: --test-threads
    // drops TEST_THREADS and --shuffle drops TEST_SHUFFLE. Help and the failing rows read nothing,
    // because they return before the first lookup.
    const ReadCase cases[] = {
        {{}, "TEST_NOCAPTURE TEST_THREADS" + run},
        {{"--no-capture"}, "TEST_THREADS" + run},
        {{"--nocapture"}, "TEST_THREADS" + run},
        {{"--list", "--test-threads", "3"}, "TEST_NOCAPTURE" + run},
        {{"--help"}, ""},
        {{"--frobnicate"}, ""},
        {{"--ignored", "--include-ignored"}, ""},
        {u, "TEST_ALLOW_UNSTABLE TEST_SHUFFLE TEST_SHUFFLE_SEED TEST_NOCAPTURE TEST_THREADS" + run},
        {with_u({"--shuffle", "--shuffle-seed", "1", "--no-capture", "--test-threads=1"}),
         "TEST_ALLOW_UNSTABLE" + run},
        {with_u({"--ensure-time", "--shuffle"}),
         "TEST_ALLOW_UNSTABLE TEST_TIME_UNIT TEST_TIME_INTEGRATION TEST_TIME_DOCTEST "
         "TEST_SHUFFLE_SEED TEST_NOCAPTURE TEST_THREADS" +
             run},
    };
    for (const auto& c : cases) {
        // Declared before env because the lookup function holds a reference to it, and inside the
        // loop so that each row starts with an empty record.
        std::string reads;
        const test_runner::Environment env{
            [&reads](std::string_view name) -> std::optional<std::string> {
                // Every lookup is recorded, repeats included, so a variable read twice would also
                // fail the comparison.
                reads += (reads.empty() ? "" : " ") + std::string(name);
                // Only the permission is set, so the rows with -U get past that check. All other
                // variables are unset, and the expected lists hold for that state only. The type
                // is spelled out because a string and nullopt have no common type for the
                // conditional.
                return name == "TEST_ALLOW_UNSTABLE" ? std::optional<std::string>("")
                                                     : std::nullopt;
            }};
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "prog");
        (void)test_runner::parse_options(args, env);
        // Only the record is compared. The parse result is dropped, since some of the rows are
        // meant to end in an error and other tests check those messages.
        if (reads != c.reads) {
            fail("args [" + join(c.args) + "] read [" + reads + "], expected [" + c.reads + "]");
        }
    }
}

// The variables read once at parse time for the rest of the run, and the
// test engine's protocol: shard values are checked here, with a clear error.
void run_and_engine_variables() {
    // The end of the message for a bad TEST_THREADS. The final parenthesis is not part of the
    // message: it closes the "error(" that describe writes.
    const std::string positive = "`, should be a positive integer.)";
    // Shard variables must come as a pair, with the index counted from zero and below the total.
    // For them an empty value is a malformed number, whereas an empty file path, filter or
    // NO_COLOR counts as not given. A bad MIN_STACK such as "4k" is dropped without an error,
    // unlike a bad TEST_THREADS, which is kept for later.
    check_cases({
        {{},
         {{"TEST_THREADS", "3"}, {"MIN_STACK", "65536"}},
         "ok: threads-variable=3 min-stack=65536"},
        // Kept as data: only a run stops on it, a listing does not.
        {{"--list"},
         {{"TEST_THREADS", "four"}},
         "ok: list threads-variable=error(TEST_THREADS is `four" + positive},
        {{}, {{"MIN_STACK", "4k"}}, "ok: defaults"},
        {{}, {{"NO_COLOR", "1"}}, "ok: no-color"},
        {{}, {{"NO_COLOR", ""}}, "ok: defaults"},
        {{}, {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}}, "ok: shard=2/3"},
        {{}, {{"TEST_TOTAL_SHARDS", "+1"}, {"TEST_SHARD_INDEX", "0"}}, "ok: shard=0/1"},
        {{},
         {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
         "error: TEST_SHARD_INDEX must be less than TEST_TOTAL_SHARDS (was 3 of 3)"},
        {{},
         {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
         "error: TEST_TOTAL_SHARDS must not be 0"},
        {{},
         {{"TEST_TOTAL_SHARDS", "two"}, {"TEST_SHARD_INDEX", "0"}},
         "error: TEST_TOTAL_SHARDS must be a number (was `two`: invalid digit found in string)"},
        {{},
         {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "-1"}},
         "error: TEST_SHARD_INDEX must be a number (was `-1`: invalid digit found in string)"},
        {{},
         {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", ""}},
         "error: TEST_SHARD_INDEX must be a number (was ``: cannot parse integer from empty "
         "string)"},
        {{},
         {{"TEST_SHARD_INDEX", "0"}},
         "error: TEST_SHARD_INDEX is set without TEST_TOTAL_SHARDS"},
        {{},
         {{"TEST_TOTAL_SHARDS", "2"}},
         "error: TEST_TOTAL_SHARDS is set without TEST_SHARD_INDEX"},
        // Command-line errors come first.
        {{"--color", "x"},
         {{"TEST_TOTAL_SHARDS", "0"}},
         "error: argument for --color must be auto, always, or never (was x)"},
        {{},
         {{"TEST_SHARD_STATUS_FILE", "/s"},
          {"TEST_PREMATURE_EXIT_FILE", "/p"},
          {"XML_OUTPUT_FILE", "/x.xml"}},
         "ok: status-file=/s premature-exit-file=/p xml=/x.xml"},
        // An empty path turns the file off.
        {{}, {{"XML_OUTPUT_FILE", ""}, {"TEST_PREMATURE_EXIT_FILE", ""}}, "ok: defaults"},
        // The engine's filter joins the free filters.
        {{"a"}, {{"TESTBRIDGE_TEST_ONLY", "b"}}, "ok: filters=a,b"},
        {{}, {{"TESTBRIDGE_TEST_ONLY", ""}}, "ok: defaults"},
        // Isolation is on for exactly "1"; the child's channel is the
        // runner's own variable, taken as it is.
        {{}, {{"TEST_ISOLATE", "1"}}, "ok: isolate"},
        {{}, {{"TEST_ISOLATE", "0"}}, "ok: defaults"},
        {{}, {{"TEST_ISOLATE", "yes"}}, "ok: defaults"},
        {{}, {{"TEST_RUNNER_ISOLATED_CHILD", "3,4;from=0"}}, "ok: child-channel=3,4;from=0"},
    });
}

// Thresholds too large for a duration saturate instead of wrapping negative.
void huge_thresholds_saturate() {
    // Spelled out here instead of going through parse, because the test needs the RunOptions
    // object and not its description. In whole milliseconds both thresholds would print as
    // 9223372036854, hiding the difference between an exact and a capped value.
    const std::vector<std::string> args = {"prog", "-U", "unstable-options", "--ensure-time"};
    const auto result = test_runner::parse_options(
        args, test_runner::Environment::of(
                  allow_and({{"TEST_TIME_UNIT", "9223372036854,18446744073709551615"}})));
    const auto* options = std::get_if<test_runner::RunOptions>(&result);
    // Both the result kind and the optional are checked before anything is dereferenced, and the
    // message shows what came back instead.
    if (options == nullptr || !options->time_options) {
        fail("expected options with time thresholds, got " + outcome(result));
    }
    const auto& unit = options->time_options->unit;
    // 9223372036854 is the largest number of milliseconds that still fits in 64-bit signed
    // nanoseconds, so it converts exactly; one more would pass the limit of 9223372036854775807.
    assert_eq(unit.warn.count(), std::int64_t{9'223'372'036'854'000'000});
    // The largest unsigned 64-bit input cannot be converted, so it stops at the maximum duration.
    // Had it wrapped to a negative number, critical would lie below warn.
    assert_eq(unit.critical.count(), std::chrono::nanoseconds::max().count());
}

// The runner gets its tests from this table alone, so a function left out of it is not run. Keep
// the entries in name order when adding one.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(environment_read_only_when_needed),
    TEST_RUNNER_UNIT_TEST(environment_variables),
    TEST_RUNNER_UNIT_TEST(help_wins_only_over_value_checks),
    TEST_RUNNER_UNIT_TEST(huge_thresholds_saturate),
    TEST_RUNNER_UNIT_TEST(number_arguments),
    TEST_RUNNER_UNIT_TEST(number_parser_reasons),
    TEST_RUNNER_UNIT_TEST(run_and_engine_variables),
    TEST_RUNNER_UNIT_TEST(scanner_errors),
    TEST_RUNNER_UNIT_TEST(scanner_shapes),
    TEST_RUNNER_UNIT_TEST(unstable_switch_and_flags),
    TEST_RUNNER_UNIT_TEST(value_checks_and_their_order),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
