/*
 * Builds a JUnit-style XML report of a test run in memory and writes it out in one go. Adjacent
 * tests of the same suite are grouped, each test is rendered to text, and the counts gathered on
 * the way go into the attributes of the elements around them, so inner text is made before its
 * opening tag. A test's failures come from its recorded parts, or from the runner's text about it
 * when no part failed. The helpers share no state; they return strings that the caller joins.
 */
#include "xml.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace testing::internal {

namespace {

// The prefix counts on the suite as well as on the test, so a test with a plain name in a suite
// named DISABLED_X is disabled too.
bool is_disabled(const TestInfo& info) {
    return std::string_view(info.test_suite_name()).starts_with("DISABLED_") ||
           std::string_view(info.name()).starts_with("DISABLED_");
}

// Text for XML: the five special characters as entities, and in an
// attribute a line break or tab as a character reference, so a reader
// keeps it; characters XML cannot hold are left out.
std::string escaped(std::string_view text, bool attribute) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
        // pass for control characters below 0x20 and be dropped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                // Quotes need an entity only inside an attribute value; in element text they stay
                // as they are.
                out += attribute ? "&apos;" : "'";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                if (byte < 0x20 && c != '\n' && c != '\r' && c != '\t') {
                    break;
                }
                if (attribute && (c == '\n' || c == '\r' || c == '\t')) {
                    // The longest reference, such as "&#x0A;" for a line break, is six characters
                    // and the terminator, so it fits.
                    char reference[8];
                    std::snprintf(reference, sizeof reference, "&#x%02X;", byte);
                    out += reference;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string cdata(std::string_view text) {
    // Character data is taken as it is, but for the characters XML cannot
    // hold and an end marker inside, which is split across two sections.
    std::string out = "<![CDATA[";
    // Unwanted characters go out before the search for end markers, since removing one can create
    // a marker: "]", 0x01, "]>" becomes "]]>".
    std::string raw;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 || c == '\n' || c == '\r' || c == '\t') {
            raw += c;
        }
    }
    std::size_t at = 0;
    for (std::size_t end = raw.find("]]>"); end != std::string::npos; end = raw.find("]]>", at)) {
        // The marker itself lands between the sections as escaped text: "a]]>b" gives
        // <![CDATA[a]]>]]&gt;<![CDATA[b]]>.
        out += raw.substr(at, end - at) + "]]>]]&gt;<![CDATA[";
        at = end + 3;
    }
    return out + raw.substr(at) + "]]>";
}

// The stream's default precision keeps six significant digits: 1234 ms gives "1.234", but 1234567
// ms gives "1234.57".
std::string seconds(TimeInMillis ms) {
    std::ostringstream out;
    out << static_cast<double>(ms) * 1e-3;
    return out.str();
}

// Local time with milliseconds and no zone offset; the fraction is padded, so a remainder of 7 ms
// ends in ".007". A time that cannot be converted gives an empty string.
std::string timestamp(TimeInMillis ms) {
    const std::time_t whole = static_cast<std::time_t>(ms / 1000);
    // The result points to storage that localtime shares between calls, so it is formatted at once
    // and not kept.
    const std::tm* local = std::localtime(&whole);
    if (local == nullptr) {
        return "";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", local);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms % 1000));
    return std::string(text) + millis;
}

// The leading space lets calls be chained straight after an element name. Only the value is
// escaped, so the name must already be a valid XML name.
std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + escaped(value, true) + "\"";
}

// A negative line means that none is known and leaves the file name alone; a null file is replaced
// by a fixed text.
std::string location(const char* file, int line) {
    const std::string shown = file == nullptr ? "unknown file" : file;
    return line >= 0 ? shown + ":" + std::to_string(line) : shown;
}

struct Failure {
    std::string at;  // file:line
    std::string message;
};

// The failures of the runner's report of a failed test ("thread 'T' (3)
// failed at f.cpp:9:5:\nmessage", then "also failed at ..." for each
// further one), each at its file and line; empty when it is not one.
std::vector<Failure> runner_failures(std::string said) {
    constexpr std::string_view hint = "\nnote: for a backtrace";
    if (const std::size_t at = said.find(hint); at != std::string::npos) {
        said.erase(at);
    }
    const std::size_t opening = said.find("thread '");
    const std::size_t first = said.find(" failed at ", opening);
    // The report must start with "thread '" at the very first character, which is why the caller
    // strips leading line breaks.
    if (opening != 0 || first == std::string::npos) {
        return {};
    }
    std::vector<Failure> failures;
    constexpr std::string_view also = "\n\nalso failed at ";
    std::size_t at = first + std::string_view(" failed at ").size();
    while (true) {
        const std::size_t end_of_position = said.find(":\n", at);
        if (end_of_position == std::string::npos) {
            return {};
        }
        std::string position = said.substr(at, end_of_position - at);
        // file:line:column, as file:line
        const std::size_t column = position.rfind(':');
        if (column == std::string::npos || column == 0) {
            return {};
        }
        position.erase(column);
        const std::size_t next = said.find(also, end_of_position);
        failures.push_back(
            Failure{position, said.substr(end_of_position + 2, next == std::string::npos
                                                                   ? std::string::npos
                                                                   : next - end_of_position - 2)});
        if (next == std::string::npos) {
            return failures;
        }
        at = next + also.size();
    }
}

// A run of neighbouring tests with one suite name. It borrows both the name and the tests, so the
// TestInfo objects must outlive it.
struct SuiteReport {
    const char* name = nullptr;
    std::vector<const TestInfo*> tests;
};

// Renders one test, which must have a non-null result. Failures and skips become child elements,
// collected first because they decide whether the element closes itself.
std::string testcase(const TestInfo& info, const std::map<const TestInfo*, std::string>& runner) {
    const TestResult& result = *info.result();
    const bool ran = info.should_run();
    std::string out = "    <testcase" + attribute("name", info.name());
    if (info.value_param() != nullptr) {
        out += attribute("value_param", info.value_param());
    }
    if (info.type_param() != nullptr) {
        out += attribute("type_param", info.type_param());
    }
    out += attribute("file", info.file()) + attribute("line", std::to_string(info.line()));
    out += attribute("status", ran ? "run" : "notrun");
    // A failed test that ran to its end or crashed is not told apart here; the failure shows only
    // in the child elements.
    out += attribute("result", !ran ? "suppressed" : result.Skipped() ? "skipped" : "completed");
    out += attribute("time", seconds(ran ? result.elapsed_time() : 0));
    out += attribute("timestamp", timestamp(ran ? result.start_timestamp() : 0));
    out += attribute("classname", info.test_suite_name());
    std::string inner;
    for (int i = 0; i < result.total_part_count(); ++i) {
        const TestPartResult& part = result.GetTestPartResult(i);
        // Parts that neither failed nor skipped add nothing to the report.
        if (!part.failed() && !part.skipped()) {
            continue;
        }
        const std::string text =
            location(part.file_name(), part.line_number()) + "\n" + part.message();
        inner += part.failed() ? "      <failure" + attribute("message", text) +
                                     attribute("type", "") + ">" + cdata(text) + "</failure>\n"
                               : "      <skipped" + attribute("message", text) + ">" + cdata(text) +
                                     "</skipped>\n";
    }
    // Checking for an empty inner would not do, since a skipped part fills it without explaining a
    // failure.
    bool has_failure_part = false;
    for (int i = 0; i < result.total_part_count(); ++i) {
        has_failure_part = has_failure_part || result.GetTestPartResult(i).failed();
    }
    if (result.Failed() && !has_failure_part) {
        // The runner's word for it: a crash, a time limit, or failures
        // that stayed in a child process.
        std::string said = runner.count(&info) > 0 ? runner.at(&info) : "the test failed";
        while (!said.empty() && said.front() == '\n') {
            said.erase(said.begin());
        }
        while (!said.empty() && said.back() == '\n') {
            said.pop_back();
        }
        std::vector<Failure> failures = runner_failures(said);
        // Text that is not in the runner's format is reported whole, at the place where the test
        // is defined.
        if (failures.empty()) {
            failures.push_back(Failure{location(info.file(), info.line()), said});
        }
        for (const Failure& failure : failures) {
            const std::string text = failure.at + "\n" + failure.message;
            inner += "      <failure" + attribute("message", text) + attribute("type", "") + ">" +
                     cdata(text) + "</failure>\n";
        }
    }
    if (inner.empty()) {
        return out + " />\n";
    }
    return out + ">\n" + inner + "    </testcase>\n";
}

}  // namespace

// Returns nothing on success and a message on failure. The order of the reported tests is kept in
// the output.
std::optional<std::string> WriteXmlReport(const std::string& path,
                                          const std::vector<const TestInfo*>& reported,
                                          const std::map<const TestInfo*, std::string>& runner,
                                          TimeInMillis start, TimeInMillis elapsed) {
    std::vector<SuiteReport> suites;
    for (const TestInfo* info : reported) {
        // Only the last group is compared, by content and not by pointer, so tests of a suite must
        // be adjacent: A, A, B, A yields three testsuite elements, two of them named A.
        if (suites.empty() || std::string_view(suites.back().name) != info->test_suite_name()) {
            suites.push_back(SuiteReport{info->test_suite_name(), {}});
        }
        suites.back().tests.push_back(info);
    }
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t disabled = 0;
    std::string body;
    for (const SuiteReport& suite : suites) {
        std::size_t suite_failures = 0;
        std::size_t suite_disabled = 0;
        std::size_t suite_skipped = 0;
        TimeInMillis suite_time = 0;
        TimeInMillis suite_start = 0;
        std::string cases;
        for (const TestInfo* info : suite.tests) {
            const TestResult& result = *info->result();
            if (!info->should_run()) {
                // A test that was not run for another reason than its name still counts in tests,
                // but not in disabled.
                suite_disabled += is_disabled(*info) ? 1 : 0;
            } else {
                suite_failures += result.Failed() ? 1 : 0;
                suite_skipped += result.Skipped() ? 1 : 0;
                suite_time += result.elapsed_time();
                // Zero stands for "not set yet", so the suite takes the start of the first test in
                // the list that ran; it stays zero when none did.
                if (suite_start == 0) {
                    suite_start = result.start_timestamp();
                }
            }
            cases += testcase(*info, runner);
        }
        tests += suite.tests.size();
        failures += suite_failures;
        disabled += suite_disabled;
        body += "  <testsuite" + attribute("name", suite.name) +
                attribute("tests", std::to_string(suite.tests.size())) +
                attribute("failures", std::to_string(suite_failures)) +
                attribute("disabled", std::to_string(suite_disabled)) +
                attribute("skipped", std::to_string(suite_skipped)) + attribute("errors", "0") +
                attribute("time", seconds(suite_time)) +
                attribute("timestamp", timestamp(suite_start)) + ">\n" + cases + "  </testsuite>\n";
    }
    // The total time is the elapsed value passed in, whereas a suite's time is the sum over its
    // tests that ran, so the two need not add up.
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" +
                                 attribute("tests", std::to_string(tests)) +
                                 attribute("failures", std::to_string(failures)) +
                                 attribute("disabled", std::to_string(disabled)) +
                                 attribute("errors", "0") + attribute("time", seconds(elapsed)) +
                                 attribute("timestamp", timestamp(start)) +
                                 attribute("name", "AllTests") + ">\n" + body + "</testsuites>\n";

    std::error_code error;
    const std::filesystem::path file(path);
    // A bare file name has no parent, and there is then no directory to create.
    if (file.has_parent_path()) {
        // The error_code overload does not throw on a file system error. The code is not examined,
        // because a missing directory makes opening the file fail and the check below reports
        // that.
        std::filesystem::create_directories(file.parent_path(), error);
    }
    std::ofstream out(file, std::ios::binary);
    out << document;
    // Closing flushes the buffer, so a write that fails only then, for instance on a full disk,
    // still sets the stream's error state before it is tested.
    out.close();
    if (!out) {
        return "cannot write the XML report to " + path;
    }
    return std::nullopt;
}

}  // namespace testing::internal
