/*
 * Prints the tests of a plan as a listing and runs none of them. list_tests picks plain lines or
 * JSON by the output format, hands the plan and both sinks to the chosen writer, and flushes the
 * sinks once it is done. The log, when there is one, gets the same line per test in either form,
 * with the type before the name, while the plain listing puts the name first.
 */
#include "selection/listing.hpp"

#include <string>
#include <string_view>

#include "text/json.hpp"

namespace test_runner {

namespace {

// The runner has no benchmarks: every listed entry is a test.
constexpr std::string_view entry_type = "test";

// A count of 1 gives "1 test"; every other count takes the s, zero included, as in "0 benchmarks".
std::string counted(std::size_t count, std::string_view noun) {
    std::string text = std::to_string(count) + " " + std::string(noun);
    if (count != 1) {
        text += 's';
    }
    return text;
}

void list_plain(const TestPlan& plan, bool summary, OutputSink& out, OutputSink* log) {
    for (const TestDescriptor& test : plan.tests) {
        out.write(std::string(test.name) + ": " + std::string(entry_type) + "\n");
        if (log != nullptr) {
            log->write(std::string(entry_type) + " " + std::string(test.name) + "\n");
        }
    }
    if (!summary) {
        return;
    }
    // The blank line parts the tests from the totals, so an empty plan prints just "0 tests, 0
    // benchmarks".
    if (!plan.tests.empty()) {
        out.write("\n");
    }
    out.write(counted(plan.tests.size(), "test") + ", " + counted(0, "benchmark") + "\n");
}

// One JSON object on a line of its own. Name, ignore message and path go through json_string,
// while the flag and the positions are written bare. An absent ignore message is passed on as an
// empty string, so the field is there for every test.
std::string discovered_line(const TestDescriptor& test) {
    return R"({ "type": ")" + std::string(entry_type) + R"(", "event": "discovered", "name": )" +
           json_string(test.name) + R"(, "ignore": )" + (test.ignore ? "true" : "false") +
           R"(, "ignore_message": )" + json_string(test.ignore_message.value_or("")) +
           R"(, "source_path": )" + json_string(test.source_file) + R"(, "start_line": )" +
           std::to_string(test.start_line) + R"(, "start_col": )" + std::to_string(test.start_col) +
           R"(, "end_line": )" + std::to_string(test.end_line) + R"(, "end_col": )" +
           std::to_string(test.end_col) + " }\n";
}

void list_json(const TestPlan& plan, OutputSink& out, OutputSink* log) {
    out.write("{ \"type\": \"suite\", \"event\": \"discovery\" }\n");
    std::size_t ignored = 0;
    for (const TestDescriptor& test : plan.tests) {
        out.write(discovered_line(test));
        if (log != nullptr) {
            log->write(std::string(entry_type) + " " + std::string(test.name) + "\n");
        }
        // Counts the flag as the plan holds it: a test whose ignore the selection lifted is not
        // among them.
        if (test.ignore) {
            ++ignored;
        }
    }
    const std::size_t tests = plan.tests.size();
    const std::size_t benchmarks = 0;
    out.write(R"({ "type": "suite", "event": "completed", "tests": )" + std::to_string(tests) +
              R"(, "benchmarks": )" + std::to_string(benchmarks) + R"(, "total": )" +
              std::to_string(tests + benchmarks) + R"(, "ignored": )" + std::to_string(ignored) +
              " }\n");
}

}  // namespace

void list_tests(const TestPlan& plan, const RunOptions& options, OutputSink& out, OutputSink* log) {
    switch (options.format) {
        case OutputFormat::pretty:
        // A junit listing is the pretty one; terse differs from both only by leaving out the
        // totals and the blank line before them.
        case OutputFormat::junit:
            list_plain(plan, true, out, log);
            break;
        case OutputFormat::terse:
            list_plain(plan, false, out, log);
            break;
        case OutputFormat::json:
            list_json(plan, out, log);
            break;
    }
    out.flush();
    if (log != nullptr) {
        log->flush();
    }
}

}  // namespace test_runner
