// The listing of each format, fed to its reporter as the one event of a
// listing.

#include <memory>
#include <string>
#include <vector>

#include "formats/json.hpp"
#include "formats/log_file.hpp"
#include "formats/pretty.hpp"
#include "formats/terse.hpp"
#include "support/files.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::Listing;
using test_runner::OutputFormat;
using test_runner::OutputSink;
using test_runner::Reporter;
using test_runner::StringSink;
using test_runner::TestDescriptor;

namespace {

// The reporter a format lists with. (JUnit lists as pretty: the runner's top
// level picks the pretty reporter for it, checked from outside.)
std::unique_ptr<Reporter> reporter_for(OutputFormat format, OutputSink& out) {
    // The terse and JSON cases return from inside the switch. Pretty and JUnit break out of it and
    // share the return below, so a format added without a case of its own would also list as
    // pretty.
    switch (format) {
        case OutputFormat::terse:
            return std::make_unique<test_runner::TerseReporter>(out, test_runner::Palette{}, false);
        case OutputFormat::json:
            return std::make_unique<test_runner::JsonReporter>(out, false);
        case OutputFormat::pretty:
        case OutputFormat::junit:
            break;
    }
    return std::make_unique<test_runner::PrettyReporter>(out, test_runner::Palette{}, 1, false,
                                                         std::nullopt);
}

// An ordinary test with a full source span. The two console formats print just its name, while the
// JSON listing prints its position too.
const TestDescriptor alpha{.name = "mod::alpha",
                           .source_file = "tests/a.cpp",
                           .start_line = 12,
                           .start_col = 4,
                           .end_line = 12,
                           .end_col = 14};
// An ignored test with a message. The console formats list it exactly as they list alpha; the JSON
// listing carries the flag and the message and counts the test under "ignored".
const TestDescriptor beta{.name = "beta",
                          .ignore = true,
                          .ignore_message = "needs a database",
                          .source_file = "tests/b.cpp",
                          .start_line = 3,
                          .start_col = 5,
                          .end_line = 3,
                          .end_col = 9};

// What one listing produced: the text the format's reporter wrote to its sink, and the contents of
// the log file written beside it.
struct Listed {
    std::string out;
    std::string log;
};

// Feeds the same tests to two reporters, the log file's and the one for the format, so each test
// can compare whichever half it needs. The log half does not depend on the format.
Listed list(const std::vector<TestDescriptor>& tests, OutputFormat format) {
    const test_support::TempDir dir;
    const std::string log_path = dir.path() + "/list.log";
    StringSink out;
    {
        // The inner block destroys the log reporter before the file is read back below, so nothing
        // it still holds open or unwritten can be missing from the text.
        test_runner::LogFileReporter log(log_path);
        log.on_listing(Listing{tests, 0});
    }
    // The reporter is a temporary that is gone at the end of this statement, before the text of
    // its sink is read.
    reporter_for(format, out)->on_listing(Listing{tests, 0});
    return {out.text, test_support::read_file(log_path)};
}

void console_formats_list_names_and_counts() {
    struct Case {
        const char* label;
        OutputFormat format;
        std::vector<TestDescriptor> tests;
        std::string expected;
    };
    // One test gives the singular "1 test". The blank line before the totals goes away when there
    // are no names above it. Terse prints no totals, so its empty listing is an empty string.
    const Case cases[] = {
        {"pretty, two",
         OutputFormat::pretty,
         {alpha, beta},
         "mod::alpha: test\nbeta: test\n\n2 tests, 0 benchmarks\n"},
        {"pretty, one", OutputFormat::pretty, {beta}, "beta: test\n\n1 test, 0 benchmarks\n"},
        {"pretty, none", OutputFormat::pretty, {}, "0 tests, 0 benchmarks\n"},
        {"terse, two", OutputFormat::terse, {alpha, beta}, "mod::alpha: test\nbeta: test\n"},
        {"terse, none", OutputFormat::terse, {}, ""},
    };
    for (const Case& c : cases) {
        // The label is put in front of both sides, which leaves the comparison unchanged but names
        // the case when it fails.
        assert_eq(std::string(c.label) + ":\n" + list(c.tests, c.format).out,
                  std::string(c.label) + ":\n" + c.expected);
    }
}

void json_listing_has_discovery_entries_and_totals() {
    // Sources are named with the system's separator (a backslash, escaped in
    // JSON, on Windows).
#if defined(_WIN32)
    const std::string separator = "\\\\";
#else
    const std::string separator = "/";
#endif
    // One object per line: the discovery event, an entry for each test in the order given, then
    // the totals. The ignored test stays in the count: 2 tests + 0 benchmarks = 2 in total, of
    // which 1 is ignored.
    const std::string expected =
        "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
        "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"mod::alpha\", "
        "\"ignore\": false, \"ignore_message\": \"\", \"source_path\": \"tests" +
        separator +
        "a.cpp\", "
        "\"start_line\": 12, \"start_col\": 4, \"end_line\": 12, \"end_col\": 14 }\n"
        "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"beta\", "
        "\"ignore\": true, \"ignore_message\": \"needs a database\", \"source_path\": "
        "\"tests" +
        separator +
        "b.cpp\", \"start_line\": 3, \"start_col\": 5, \"end_line\": 3, \"end_col\": 9 }\n"
        "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 2, \"benchmarks\": 0, "
        "\"total\": 2, \"ignored\": 1 }\n";
    assert_eq(list({alpha, beta}, OutputFormat::json).out, expected);
    // With nothing to list, both suite events are still written, with every count at zero.
    assert_eq(list({}, OutputFormat::json).out,
              std::string("{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
                          "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 0, "
                          "\"benchmarks\": 0, \"total\": 0, \"ignored\": 0 }\n"));
}

// The log has neither totals nor a mark for the ignored test, just "test" and the name.
void log_gets_one_line_per_listed_test() {
    assert_eq(list({alpha, beta}, OutputFormat::pretty).log,
              std::string("test mod::alpha\ntest beta\n"));
}

// Accepts no output at all: the first write already throws, as a closed pipe would.
class FailingSink final : public test_runner::OutputSink {
  public:
    void write(std::string_view) override { throw test_runner::IoError("Broken pipe"); }
};

void sink_errors_reach_the_caller() {
    for (OutputFormat format : {OutputFormat::pretty, OutputFormat::terse, OutputFormat::json}) {
        FailingSink out;
        // Starts as a text that differs from the expected one, so a reporter that swallows the
        // error fails the comparison below.
        std::string caught = "nothing thrown";
        try {
            // At least one test is needed here: a terse listing of none produces no output, as the
            // empty case above shows.
            const std::vector<TestDescriptor> tests{alpha};
            reporter_for(format, out)->on_listing(Listing{tests, 0});
        } catch (const test_runner::IoError& error) {
            caught = error.what();
        }
        assert_eq(caught, std::string("Broken pipe"));
    }
}

// The table handed to main, so a test function added above must be entered here to run.
constexpr TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(console_formats_list_names_and_counts),
    TEST_RUNNER_UNIT_TEST(json_listing_has_discovery_entries_and_totals),
    TEST_RUNNER_UNIT_TEST(log_gets_one_line_per_listed_test),
    TEST_RUNNER_UNIT_TEST(sink_errors_reach_the_caller),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
