/*
 * Turns a Listing into text on a sink in three layouts, and a single test into a line for the log.
 * The writers walk the tests in listing order; where totals are printed, benchmarks are counted
 * and the remainder is taken as tests, so the two add up to the whole list. The string helpers
 * bring their own separators, which lets the line builders append them without further checks.
 * Nothing here flushes the sink, so that is left to the caller.
 */
#include "formats/listing.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "text/json.hpp"

namespace test_runner {

namespace {

std::string_view entry_type(const TestDescriptor& test) {
    return is_benchmark(test) ? "benchmark" : "test";
}

std::size_t count_benchmarks(const Listing& listing) {
    return static_cast<std::size_t>(
        std::count_if(listing.tests.begin(), listing.tests.end(), is_benchmark));
}

// Adds a plain "s" for every count but one: 0 gives "0 tests" and 1 gives "1 test". Only nouns
// with a regular plural fit.
std::string counted(std::size_t count, std::string_view noun) {
    std::string text = std::to_string(count) + " " + std::string(noun);
    if (count != 1) {
        text += 's';
    }
    return text;
}

// " [slow, db]" for a test with tags, else nothing.
std::string tag_suffix(const TestDescriptor& test) {
    if (test.tags.empty()) {
        return {};
    }
    std::string text = " [";
    for (const std::string_view tag : test.tags) {
        // The opening " [" is two characters long, so a longer text means a tag is already in and
        // a comma is due.
        text += text.size() > 2 ? ", " : "";
        text += tag;
    }
    return text + "]";
}

// `, "tags": ["slow", "db"]` after the end column, when asked for.
std::string tags_member(const TestDescriptor& test) {
    // Unlike tag_suffix, a test without tags still gets the member, as an empty array.
    std::string text = R"(, "tags": [)";
    for (const std::string_view tag : test.tags) {
        // A trailing '[' means no tag has been added. A tag that itself ends in '[' does not
        // mislead this, because its closing quote comes after it.
        text += text.back() == '[' ? "" : ", ";
        text += json_string(tag);
    }
    return text + "]";
}

std::string discovered_line(const TestDescriptor& test, bool show_tags) {
    // json_string supplies the quotes around its values; the type is one of two fixed words and is
    // quoted by hand. A test without an ignore message gets an empty string, so the member is
    // present on each line.
    return R"({ "type": ")" + std::string(entry_type(test)) +
           R"(", "event": "discovered", "name": )" + json_string(test.name) + R"(, "ignore": )" +
           (test.ignore ? "true" : "false") + R"(, "ignore_message": )" +
           json_string(test.ignore_message.value_or("")) + R"(, "source_path": )" +
           json_string(platform::native_path(test.source_file)) + R"(, "start_line": )" +
           std::to_string(test.start_line) + R"(, "start_col": )" + std::to_string(test.start_col) +
           R"(, "end_line": )" + std::to_string(test.end_line) + R"(, "end_col": )" +
           std::to_string(test.end_col) + (show_tags ? tags_member(test) : "") + " }\n";
}

}  // namespace

void write_plain_listing(OutputSink& out, const Listing& listing, bool summary) {
    for (const TestDescriptor& test : listing.tests) {
        out.write(std::string(test.name) + ": " + std::string(entry_type(test)) +
                  (listing.show_tags ? tag_suffix(test) : "") + "\n");
    }
    if (!summary) {
        return;
    }
    // The empty line parts the names from the totals; an empty listing prints just "0 tests, 0
    // benchmarks".
    if (!listing.tests.empty()) {
        out.write("\n");
    }
    const std::size_t benchmarks = count_benchmarks(listing);
    out.write(counted(listing.tests.size() - benchmarks, "test") + ", " +
              counted(benchmarks, "benchmark") + "\n");
}

void write_json_listing(OutputSink& out, const Listing& listing) {
    out.write("{ \"type\": \"suite\", \"event\": \"discovery\" }\n");
    std::size_t ignored = 0;
    for (const TestDescriptor& test : listing.tests) {
        out.write(discovered_line(test, listing.show_tags));
        // Ignored benchmarks count here too, so this number overlaps the other totals and is not
        // added to them.
        if (test.ignore) {
            ++ignored;
        }
    }
    const std::size_t benchmarks = count_benchmarks(listing);
    const std::size_t tests = listing.tests.size() - benchmarks;
    out.write(R"({ "type": "suite", "event": "completed", "tests": )" + std::to_string(tests) +
              R"(, "benchmarks": )" + std::to_string(benchmarks) + R"(, "total": )" +
              std::to_string(tests + benchmarks) + R"(, "ignored": )" + std::to_string(ignored) +
              " }\n");
}

void write_tag_listing(OutputSink& out, const Listing& listing) {
    for (const TestDescriptor& test : listing.tests) {
        if (test.tags.empty()) {
            continue;
        }
        std::string line;
        for (const std::string_view tag : test.tags) {
            line += line.empty() ? "" : ",";
            line += tag;
        }
        out.write(line + " " + std::string(test.name) + "\n");
    }
}

std::string log_listing_line(const TestDescriptor& test) {
    return std::string(entry_type(test)) + " " + std::string(test.name) + "\n";
}

}  // namespace test_runner
