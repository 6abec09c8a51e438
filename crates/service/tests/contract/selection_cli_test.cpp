// Selection, order, thread count and listing as a user sees them: the
// integration-test executable run with arguments and environment.

#include <fstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessOptions;
using test_support::ProcessResult;

namespace {

// These three names are in the executable's table order, which the expected outputs follow. The
// filter cases depend on their wording: "linker" occurs only in the first, "preserve" only in the
// last, and "sync" in the last two.
constexpr const char* linker = "shopify_linker_matches_by_discord_username";
constexpr const char* truth =
    "shopify_sync_tests_normalize_shipment_truth_from_fulfillment_and_tracking";
constexpr const char* preserve = "shopify_sync_tests_preserve_recipients_with_no_shopify_match";

using Env = std::map<std::string, std::optional<std::string>>;

// Runs the executable once and returns its result with the durations in stdout replaced by a fixed
// text, so that whole outputs can be compared. Stderr and the status stay as they were.
ProcessResult run(std::vector<std::string> args, Env env = {}) {
    ProcessOptions options;
    options.env = std::move(env);
    ProcessResult result = test_support::run_process(SHOPIFY_SYNC_TESTS_PATH, args, options);
    result.out = test_support::normalize_durations(result.out);
    return result;
}

// Unstable options need both the -U flag and the variable, so this adds the two together. The flag
// goes in front of the caller's arguments.
ProcessResult run_unstable(std::vector<std::string> args) {
    args.insert(args.begin(), {"-U", "unstable-options"});
    return run(std::move(args), Env{{"TEST_ALLOW_UNSTABLE", "1"}});
}

// Status, stderr and stdout in one text, so a mismatch shows all three.
std::string seen(const ProcessResult& result) {
    return "status " + std::to_string(result.status) + "\nstderr: " + result.err + "\nstdout:\n" +
           result.out;
}

// Builds the text `seen` gives for a run with nothing on stderr, so comparing the two also checks
// that no error or warning was printed there.
std::string expected(int status, std::string_view out) {
    return "status " + std::to_string(status) + "\nstderr: \nstdout:\n" + std::string(out);
}

// A serial pretty run of `names`, all passing or all ignored.
std::string serial_run(const std::vector<std::string>& names, std::size_t filtered_out,
                       std::string_view result = "ok", std::string_view seed_note = "") {
    // Only a count of 1 takes the singular: "running 1 test", but "running 0 tests".
    std::string out = "\nrunning " + std::to_string(names.size()) +
                      (names.size() == 1 ? " test" : " tests") + std::string(seed_note) + "\n";
    for (const std::string& name : names) {
        out += "test " + name + " ... " + std::string(result) + "\n";
    }
    // The names all share one result, so one of the two counts is 0: three names with "ignored"
    // give 0 passed and 3 ignored. The summary still says "ok", since ignored tests are not
    // failures.
    const std::size_t passed = result == "ok" ? names.size() : 0;
    const std::size_t ignored = names.size() - passed;
    out += "\ntest result: ok. " + std::to_string(passed) + " passed; 0 failed; " +
           std::to_string(ignored) + " ignored; 0 measured; " + std::to_string(filtered_out) +
           " filtered out; finished in N.NNs\n\n";
    return out;
}

// Compares the whole output of a serial run for each set of arguments, which checks the names,
// their order and the counts together.
void filters_select_by_substring_or_exact_name() {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> selected;
        std::size_t filtered_out;
    };
    // The selected names and `filtered_out` add up to 3 in each row. Several filters select a test
    // that matches any one of them, and --exact applies to --skip too: no test is named just
    // "sync", so that row skips nothing. No test is marked ignored, so --ignored selects none.
    const Case cases[] = {
        {{}, {linker, truth, preserve}, 0},
        {{"linker"}, {linker}, 2},
        {{"no_such_test"}, {}, 3},
        {{"shopify_sync_tests"}, {truth, preserve}, 1},
        {{"--exact", "shopify_sync_tests"}, {}, 3},
        {{"--exact", linker}, {linker}, 2},
        {{"linker", "preserve"}, {linker, preserve}, 1},
        {{"--skip", "sync"}, {linker}, 2},
        {{"--skip", "linker", "--skip", "preserve"}, {truth}, 2},
        {{"--exact", "--skip", "sync"}, {linker, truth, preserve}, 0},
        {{"--ignored"}, {}, 3},
        {{"--include-ignored"}, {linker, truth, preserve}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // One thread gives the output form `serial_run` builds. It is left out of the label below
        // because it is the same for every case.
        args.insert(args.begin(), {"--test-threads", "1"});
        std::string label;
        for (const std::string& arg : c.args) {
            label += arg + " ";
        }
        // The label stands on both sides, so it cannot cause a mismatch but names the case when
        // there is one.
        assert_eq("args: " + label + "\n" + seen(run(args)),
                  "args: " + label + "\n" + expected(0, serial_run(c.selected, c.filtered_out)));
    }
}

// With --bench alone the tests are listed as ignored and none runs; adding --test makes them run
// again. The second call also filters, giving 1 passed and 2 filtered out.
void bench_without_test_reports_every_test_ignored() {
    assert_eq(seen(run({"--bench", "--test-threads", "1"})),
              expected(0, serial_run({linker, truth, preserve}, 0, "ignored")));
    assert_eq(seen(run({"--bench", "--test", "--test-threads", "1", "linker"})),
              expected(0, serial_run({linker}, 2)));
}

void list_prints_the_selected_tests() {
    const std::string all =
        std::string(linker) + ": test\n" + truth + ": test\n" + preserve + ": test\n";
    // A blank line parts the names from the count. With no names the blank line goes too, and
    // --quiet drops both it and the count.
    assert_eq(seen(run({"--list"})), expected(0, all + "\n3 tests, 0 benchmarks\n"));
    assert_eq(seen(run({"--list", "preserve"})),
              expected(0, std::string(preserve) + ": test\n\n1 test, 0 benchmarks\n"));
    assert_eq(seen(run({"--list", "nothing"})), expected(0, "0 tests, 0 benchmarks\n"));
    assert_eq(seen(run({"--list", "--quiet"})), expected(0, all));
    assert_eq(seen(run({"--list", "--ignored"})), expected(0, "0 tests, 0 benchmarks\n"));
    // Nothing runs, so the thread count is never needed.
    assert_eq(seen(run({"--list"}, Env{{"TEST_THREADS", "four"}})),
              expected(0, all + "\n3 tests, 0 benchmarks\n"));
}

// Where `name` stands in its declaration "void name(" in the test source, as
// "line, start column, end column", counted from 1.
struct Span {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// Finds the position by reading the source, so moving a test there needs no change here. The
// macro, the name and the closing parenthesis must stand together on one line to be found.
Span declaration_span(const std::string& source, const std::string& name) {
    std::ifstream in(source);
    std::string text;
    for (std::size_t line = 1; std::getline(in, text); ++line) {
        const std::string declaration = "TEST_RUNNER_TABLE_TEST(" + name + ")";
        const std::size_t at = text.find(declaration);
        if (at != std::string::npos) {
            // sizeof counts the literal's closing null character, and that extra 1 turns the
            // zero-based offset into a column counted from 1. The literal has 23 characters, so a
            // declaration at the start of a line has its name at column 24.
            const std::size_t column = at + sizeof("TEST_RUNNER_TABLE_TEST(");
            // The end column is one past the name: 42 characters from column 24 give 66.
            return {line, column, column + name.size()};
        }
    }
    // No Span is returned after this, so the call must not come back.
    test_runner::fail("no declaration of " + name + " in " + source);
}

// Checks the JSON listing event by event: one that opens the discovery, one per test in table
// order, and one with the totals.
void json_list_gives_discovery_events() {
    const std::string path = "crates/service/tests/shopify_sync_tests.cpp";
    // Only the file read here needs the root in front; the event is expected to carry the relative
    // path, in the form `as_printed` gives it.
    const std::string repo_root = std::string(SOURCE_ROOT) + "/";
    auto discovered = [&](const char* name) {
        const Span span = declaration_span(repo_root + path, name);
        // Start and end share a line number because the name never spans lines.
        return "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" + std::string(name) +
               "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"" +
               test_support::as_printed(path, true) +
               "\", \"start_line\": " + std::to_string(span.line) +
               ", \"start_col\": " + std::to_string(span.start) +
               ", \"end_line\": " + std::to_string(span.line) +
               ", \"end_col\": " + std::to_string(span.end) + " }\n";
    };
    assert_eq(seen(run_unstable({"--list", "--format", "json"})),
              expected(0, "{ \"type\": \"suite\", \"event\": \"discovery\" }\n" +
                              discovered(linker) + discovered(truth) + discovered(preserve) +
                              "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 3, "
                              "\"benchmarks\": 0, \"total\": 3, \"ignored\": 0 }\n"));
    // A listing has no JUnit form: the plain text is expected even when that format is asked for.
    assert_eq(seen(run_unstable({"--list", "--format", "junit", "linker"})),
              expected(0, std::string(linker) + ": test\n\n1 test, 0 benchmarks\n"));
}

void list_writes_the_log_file() {
    const test_support::TempDir dir;
    const std::string log = dir.path() + "/list.log";
    // The file starts with other content so that appending, rather than replacing, would show in
    // the comparison below.
    test_support::write_file(log, "old content that must go\n");
    const ProcessResult result = run({"--list", "--logfile", log, "sync"});
    const std::string content = test_support::read_file(log);
    // The deprecation warning is expected on stdout with no line break after it, so the first test
    // name follows it directly.
    assert_eq(seen(result),
              expected(0, "warning: `--logfile` is deprecated" + std::string(truth) + ": test\n" +
                              preserve + ": test\n\n2 tests, 0 benchmarks\n"));
    // The log puts "test " before each name and has no count. The filter applies to it as well, so
    // the linker test is absent.
    assert_eq(content, "test " + std::string(truth) + "\ntest " + preserve + "\n");
}

void list_fails_when_the_log_file_cannot_be_created() {
    // The directory in this path must not exist, or the log file could be created and the listing
    // would succeed.
    const ProcessResult result = run({"--list", "--logfile", "/nonexistent-dir/list.log"});
    assert_eq(result.status, 101);
    // Only the prefix is compared, which leaves the system's own wording of the error open.
    assert_true(result.err.starts_with("error: io error when listing tests: "),
                "stderr starts with the io error prefix");
}

void shuffle_seed_gives_a_repeatable_order() {
    const std::vector<std::string> args = {"--shuffle-seed", "7", "--test-threads", "1"};
    const ProcessResult first = run_unstable(args);
    // The same arguments run twice must give the same text, order of names included.
    assert_eq(seen(first), seen(run_unstable(args)));
    assert_true(first.out.starts_with("\nrunning 3 tests (shuffle seed: 7)\n"),
                "run-start line names the seed");
    // Seed 1 moves the last test forward: pinned so a broken generator shows.
    assert_eq(seen(run_unstable({"--shuffle-seed", "1", "--test-threads", "1"})),
              expected(0, serial_run({linker, preserve, truth}, 0, "ok", " (shuffle seed: 1)")));
    // A listing with a seed shows the order in which a run with that seed goes through the tests.
    assert_eq(seen(run_unstable({"--shuffle-seed", "1", "--list"})),
              expected(0, std::string(linker) + ": test\n" + preserve + ": test\n" + truth +
                              ": test\n\n3 tests, 0 benchmarks\n"));
}

// The seed differs from run to run, so it is cut out of the first line and checked for its form
// only.
void shuffle_without_seed_announces_the_seed_it_took() {
    const ProcessResult result = run_unstable({"--shuffle", "--test-threads", "1"});
    assert_eq(result.status, 0);
    const std::string prefix = "\nrunning 3 tests (shuffle seed: ";
    assert_true(result.out.starts_with(prefix), "run-start line carries a seed");
    // The search starts behind the prefix. For "(shuffle seed: 42)" it stops at the closing
    // parenthesis, and the text between is "42".
    const std::size_t end = result.out.find(")\n", prefix.size());
    // The second condition rejects an announcement with no seed between the colon and the
    // parenthesis.
    assert_true(end != std::string::npos && end > prefix.size(), "seed is closed by a paren");
    const std::string seed = result.out.substr(prefix.size(), end - prefix.size());
    assert_true(seed.find_first_not_of("0123456789") == std::string::npos,
                "seed is a decimal number");
}

// Without --test-threads the variable is read, and a value that is not a positive whole number
// must end the run before even the "running" line is printed.
void bad_thread_variable_is_fatal_before_any_test() {
    for (const std::string value : {"0", "four", "", "-2", "1.5"}) {
        const ProcessResult result = run({}, Env{{"TEST_THREADS", value}});
        const std::string message =
            "TEST_THREADS is `" + value + "`, should be a positive integer.";
        // Status, stdout and the search for the message are put into one text with the value, so a
        // failure shows which value and which of the three went wrong.
        assert_eq("TEST_THREADS=" + value + ": status " + std::to_string(result.status) +
                      ", stdout \"" + result.out + "\", message found " +
                      (result.err.find(message) != std::string::npos ? "yes" : "no"),
                  "TEST_THREADS=" + value + ": status 101, stdout \"\", message found yes");
    }
}

void thread_option_and_variable_set_the_count() {
    // With --test-threads the variable is not read, so its bad value is harmless.
    const ProcessResult result = run({"--test-threads", "2"}, Env{{"TEST_THREADS", "four"}});
    assert_eq(result.status, 0);
    assert_eq(result.err, std::string());
    // Two threads may finish the tests in any order, so only the summary is looked for.
    assert_true(result.out.find("test result: ok. 3 passed; 0 failed;") != std::string::npos,
                "all three passed");
    // A count of 1 from the variable gives the serial format: names at test start, table order.
    assert_eq(seen(run({}, Env{{"TEST_THREADS", "1"}})),
              expected(0, serial_run({linker, truth, preserve}, 0)));
    // A leading plus sign is accepted, while the minus sign in "-2" is refused by the test above.
    assert_eq(seen(run({}, Env{{"TEST_THREADS", "+1"}})),
              expected(0, serial_run({linker, truth, preserve}, 0)));
}

// A new test function has to be added here as well, or it is compiled without ever being run.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(bad_thread_variable_is_fatal_before_any_test),
    TEST_RUNNER_UNIT_TEST(bench_without_test_reports_every_test_ignored),
    TEST_RUNNER_UNIT_TEST(filters_select_by_substring_or_exact_name),
    TEST_RUNNER_UNIT_TEST(json_list_gives_discovery_events),
    TEST_RUNNER_UNIT_TEST(list_fails_when_the_log_file_cannot_be_created),
    TEST_RUNNER_UNIT_TEST(list_prints_the_selected_tests),
    TEST_RUNNER_UNIT_TEST(list_writes_the_log_file),
    TEST_RUNNER_UNIT_TEST(shuffle_seed_gives_a_repeatable_order),
    TEST_RUNNER_UNIT_TEST(shuffle_without_seed_announces_the_seed_it_took),
    TEST_RUNNER_UNIT_TEST(thread_option_and_variable_set_the_count),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
