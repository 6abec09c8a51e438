/*
 * Runs list_tests on small hand-built plans and compares the whole text with literals, so spacing,
 * plurals and the final newline all count. Two fixed descriptors, one plain and one ignored, are
 * wrapped in a plan and listed in a chosen format; console text and log text come back as a pair.
 * A sink that throws then takes the place of the console or the log, to show that the error leaves
 * list_tests. No selection takes place here: the plan's contents are exactly what the test put in.
 */
#include <string>
#include <vector>

#include "selection/listing.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::OutputFormat;
using test_runner::RunOptions;
using test_runner::StringSink;
using test_runner::TestDescriptor;
using test_runner::TestPlan;

namespace {

// Fills in the test list alone and leaves the plan's other fields at their defaults. Taking the
// vector by value lets callers pass a braced list, which is then moved into the plan.
TestPlan plan_of(std::vector<TestDescriptor> tests) {
    TestPlan plan;
    plan.tests = std::move(tests);
    return plan;
}

// The ignore flag and message are left out on purpose of the defaults: the JSON test expects them
// as false and an empty string. Start and end columns differ, so a listing that swapped them would
// not match.
const TestDescriptor alpha{.name = "mod::alpha",
                           .source_file = "tests/a.cpp",
                           .start_line = 12,
                           .start_col = 4,
                           .end_line = 12,
                           .end_col = 14};
// Being ignored does not hide a test from a listing: the cases below expect this one to be
// printed, logged and counted.
const TestDescriptor beta{.name = "beta",
                          .ignore = true,
                          .ignore_message = "needs a database",
                          .source_file = "tests/b.cpp",
                          .start_line = 3,
                          .start_col = 5,
                          .end_line = 3,
                          .end_col = 9};

struct Listed {
    std::string out;
    std::string log;
};

// Captures both outputs of one call, so a test can check either without setting up sinks. Options
// other than the format keep their defaults.
Listed list(const TestPlan& plan, OutputFormat format) {
    RunOptions options;
    options.format = format;
    StringSink out;
    StringSink log;
    test_runner::list_tests(plan, options, out, &log);
    // The texts are copied into the result because both sinks end with this function.
    return {out.text, log.text};
}

void console_formats_list_names_and_counts() {
    struct Case {
        const char* label;
        OutputFormat format;
        std::vector<TestDescriptor> tests;
        std::string expected;
    };
    // The count line uses the singular for 1 and the plural for 0 and 2. A blank line parts names
    // from counts and is absent when there are no names. Terse has no count line, so an empty plan
    // prints nothing.
    const Case cases[] = {
        {"pretty, two",
         OutputFormat::pretty,
         {alpha, beta},
         "mod::alpha: test\nbeta: test\n\n2 tests, 0 benchmarks\n"},
        {"pretty, one", OutputFormat::pretty, {beta}, "beta: test\n\n1 test, 0 benchmarks\n"},
        {"pretty, none", OutputFormat::pretty, {}, "0 tests, 0 benchmarks\n"},
        {"junit lists as pretty",
         OutputFormat::junit,
         {alpha},
         "mod::alpha: test\n\n1 test, 0 benchmarks\n"},
        {"terse, two", OutputFormat::terse, {alpha, beta}, "mod::alpha: test\nbeta: test\n"},
        {"terse, none", OutputFormat::terse, {}, ""},
    };
    for (const Case& c : cases) {
        // The label stands on both sides, so it cannot cause a mismatch but tells which case
        // failed.
        assert_eq(std::string(c.label) + ":\n" + list(plan_of(c.tests), c.format).out,
                  std::string(c.label) + ":\n" + c.expected);
    }
}

void json_listing_has_discovery_entries_and_totals() {
    // One object per line: an opening, an entry per test, then totals. The ignored test is part of
    // the 2 tests, not added to them, so total stays 2 while ignored is 1.
    const std::string expected =
        "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
        "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"mod::alpha\", "
        "\"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"tests/a.cpp\", "
        "\"start_line\": 12, \"start_col\": 4, \"end_line\": 12, \"end_col\": 14 }\n"
        "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"beta\", "
        "\"ignore\": true, \"ignore_message\": \"needs a database\", \"source_path\": "
        "\"tests/b.cpp\", \"start_line\": 3, \"start_col\": 5, \"end_line\": 3, \"end_col\": 9 }\n"
        "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 0, "
        "\"total\": 2, \"ignored\": 1 }\n";
    assert_eq(list(plan_of({alpha, beta}), OutputFormat::json).out, expected);
    // An empty plan still gets its opening and totals, so a reader of the stream sees a complete
    // suite.
    assert_eq(list(plan_of({}), OutputFormat::json).out,
              std::string("{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
                          "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 0, "
                          "\"benchmarks\": 0, \"total\": 0, \"ignored\": 0 }\n"));
}

void log_gets_one_line_per_listed_test_in_every_format() {
    for (OutputFormat format :
         {OutputFormat::pretty, OutputFormat::terse, OutputFormat::json, OutputFormat::junit}) {
        // The log carries bare names after "test", with no counts, even in formats whose console
        // text has them.
        assert_eq(list(plan_of({alpha, beta}), format).log,
                  std::string("test mod::alpha\ntest beta\n"));
    }
    // Without a log sink the listing is unchanged.
    RunOptions options;
    StringSink out;
    test_runner::list_tests(plan_of({alpha}), options, out, nullptr);
    assert_eq(out.text, std::string("mod::alpha: test\n\n1 test, 0 benchmarks\n"));
}

// Fails on the first write, so whichever of the two outputs it stands for is the one under test.
class FailingSink final : public test_runner::OutputSink {
  public:
    void write(std::string_view) override { throw test_runner::IoError("Broken pipe"); }
};

void sink_errors_reach_the_caller() {
    RunOptions options;
    FailingSink out;
    // Stays in place if no exception arrives, which turns a swallowed error into a readable
    // mismatch.
    std::string caught = "nothing thrown";
    try {
        // With no log given, the console is the sole possible source of the error.
        test_runner::list_tests(plan_of({alpha}), options, out, nullptr);
    } catch (const test_runner::IoError& error) {
        caught = error.what();
    }
    assert_eq(caught, std::string("Broken pipe"));

    // Now the console works and the log fails, so the error must come from the log.
    StringSink console;
    FailingSink log;
    // Reset first, or the text caught above would let this half pass without an exception.
    caught = "nothing thrown";
    try {
        test_runner::list_tests(plan_of({alpha}), options, console, &log);
    } catch (const test_runner::IoError& error) {
        caught = error.what();
    }
    assert_eq(caught, std::string("Broken pipe"));
}

// Only functions entered here are handed to the runner by main; the entries are in name order, not
// in order of definition.
constexpr TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(console_formats_list_names_and_counts),
    TEST_RUNNER_UNIT_TEST(json_listing_has_discovery_entries_and_totals),
    TEST_RUNNER_UNIT_TEST(log_gets_one_line_per_listed_test_in_every_format),
    TEST_RUNNER_UNIT_TEST(sink_errors_reach_the_caller),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
