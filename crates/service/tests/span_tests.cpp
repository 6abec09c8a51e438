// The descriptor table of shopify_sync_tests, checked against the text of
// its own source: each span must cover its test function's name.

#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/table.hpp"

// Defined by shopify_sync_tests.cpp when it is built without its entry.
std::span<const test_runner::TestDescriptor> shopify_sync_tests_table();

using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::at;

namespace {

// SOURCE_ROOT must be defined by the build as a string; the path from the descriptor is added to
// it. Line n of the file ends up at index n - 1.
std::vector<std::string> source_lines(std::string_view relative_path) {
    std::ifstream file(std::string(SOURCE_ROOT) + "/" + std::string(relative_path));
    assert_true(file.good(), "the test source can be read");
    std::vector<std::string> lines;
    // getline drops the line break, so columns can be used directly on the stored text. A final
    // line without a break is still kept.
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

void table_holds_the_three_integration_tests_in_name_order() {
    std::vector<std::string> names;
    for (const test_runner::TestDescriptor& d : shopify_sync_tests_table()) {
        names.emplace_back(d.name);
        const std::string name(d.name);
        // The name stands on both sides to identify the entry; the source path is what is really
        // compared.
        assert_eq(name + " " + std::string(d.source_file),
                  name + " crates/service/tests/shopify_sync_tests.cpp");
        assert_true(d.kind == test_runner::TestKind::integration, "kind is integration");
        assert_true(!d.ignore && !d.ignore_message && !d.compile_fail && !d.no_run,
                    "no ignore, compile-fail or no-run");
        assert_true(d.should_fail.mode == test_runner::ShouldFailMode::no, "should-fail is no");
        assert_true(d.test_fn != nullptr, "has a test function");
    }
    // Comparing the whole list checks number, names and order at once. In byte order shopify_l
    // comes before shopify_s, and then the n of normalize before the p of preserve.
    assert_eq(names,
              std::vector<std::string>{
                  "shopify_linker_matches_by_discord_username",
                  "shopify_sync_tests_normalize_shipment_truth_from_fulfillment_and_tracking",
                  "shopify_sync_tests_preserve_recipients_with_no_shopify_match",
              });
}

void each_span_covers_its_test_function_name() {
    for (const test_runner::TestDescriptor& d : shopify_sync_tests_table()) {
        const std::vector<std::string> lines = source_lines(d.source_file);
        const std::string name(d.name);
        // Both sides start with the same line number, so this checks that the span ends on the
        // line where it starts.
        assert_eq(
            name + " lines " + std::to_string(d.start_line) + "-" + std::to_string(d.end_line),
            name + " lines " + std::to_string(d.start_line) + "-" + std::to_string(d.start_line));
        // The end column is exclusive: a name of 42 characters starting in column 5 has end column
        // 47.
        assert_eq(name + " width " + std::to_string(d.end_col - d.start_col),
                  name + " width " + std::to_string(name.size()));
        // Positions are checked before 1 is taken from them below, since an unsigned column of 0
        // would wrap round to a huge value.
        assert_true(d.start_line >= 1 && d.start_col >= 1, "positions count from 1");
        const std::string& line = at(lines, d.start_line - 1);
        // The spanned text, with what stands around it on the line.
        const std::string before = line.substr(0, std::min(line.size(), d.start_col - 1));
        // substr throws when its start lies past the end of the string. Limiting the start to the
        // line's length turns a column that is too large into an empty text, which the comparison
        // can then report.
        const std::string spanned =
            line.substr(std::min(line.size(), d.start_col - 1), name.size());
        const std::string after = line.substr(std::min(line.size(), d.end_col - 1));
        assert_eq(name + ": " + before + "[" + spanned + "]" + after,
                  name + ": static void [" + name + "]() {");
    }
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(table_holds_the_three_integration_tests_in_name_order),
    TEST_RUNNER_UNIT_TEST(each_span_covers_its_test_function_name),
};
}  // namespace

// shopify_sync_tests.cpp is linked in without its own entry, so the program starts here and runs
// the two checks above.
int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
