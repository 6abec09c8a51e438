// The help text: the whole output against its approved copy, and the layout
// rules (rows, wrapping, attribute entries) on their own.

#include <string>
#include <vector>

#include "cli/help_format.hpp"
#include "cli/parse.hpp"
#include "support/golden.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::fail;

namespace {

using test_runner::detail::OptionKind;
using test_runner::detail::OptionSpec;

// Joins wrapped lines into one string, ending each with a visible bar. A trailing space shows up
// as " |", and an empty line gives "|\n" while an empty vector gives "", so those two results
// cannot be confused.
std::string lines(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& row : rows) {
        out += row + "|\n";
    }
    return out;
}

// The path is a fixed argument rather than argv[0], so the text compared with help.txt is the same
// wherever the binary is run from.
void full_help_text() {
    test_support::check_golden("help.txt", test_runner::help_text("path/to/shopify_sync_tests"));
}

// An empty path is shown as "..." in the usage line. Only the start of the text is compared;
// substr stops at the end of a shorter text, so a truncated help text fails the comparison instead
// of throwing.
void usage_line_without_program_path() {
    const std::string text = test_runner::help_text("");
    const std::string start = "Usage: ... [OPTIONS] [FILTERS...]\n\nOptions:\n";
    assert_eq(text.substr(0, start.size()), start);
}

// Words that sit exactly at and one past the width of 54 that wrapping_rule passes to wrap_words.
const std::string w54(54, 'w');
const std::string w55(55, 'w');

// Width is tested from both sides of the limit: 50 letters, a space and "bcd" make 54 and stay
// together, while "bcde" makes 55 and moves down. In the FILTER row the first line has 52
// characters, and adding " be" would bring it to 55.
void wrapping_rule() {
    using test_runner::detail::wrap_words;
    struct Case {
        std::string_view what;
        std::string text;
        std::string expected;  // each output line followed by "|\n"
    };
    const Case cases[] = {
        {"fits", "Display this message", "Display this message|\n"},
        {"longer than 54 breaks before the word that overflows",
         "Skip tests whose names contain FILTER (this flag can be used multiple times)",
         "Skip tests whose names contain FILTER (this flag can|\nbe used multiple times)|\n"},
        {"exactly 54 stays on one line", std::string(50, 'a') + " bcd",
         std::string(50, 'a') + " bcd|\n"},
        {"55 moves the last word", std::string(50, 'a') + " bcde",
         std::string(50, 'a') + "|\nbcde|\n"},
        {"a word longer than 54 stands alone", "x " + w55 + " y", "x|\n" + w55 + "|\ny|\n"},
        {"a 54-character word fills its line", w54 + " y", w54 + "|\ny|\n"},
        {"indented continuation lines lose their indent", "first:\n  auto   = a;\n\tnever  = n;",
         "first:|\nauto = a;|\nnever = n;|\n"},
        {"blank lines vanish", "one\n\n   \ntwo", "one|\ntwo|\n"},
        {"each source line is filled on its own", "a\nb c", "a|\nb c|\n"},
        {"carriage returns before breaks are dropped", "one\r\ntwo\r\n", "one|\ntwo|\n"},
        {"surrounding white space is trimmed", "\n  padded  \n", "padded|\n"},
        {"empty", "", ""},
        {"white space only", " \n\t\r\n ", ""},
        {"characters, not bytes, count",
         std::string(25, 'a') + " " +
             [] {
                 std::string s;
                 // 28 two-byte characters: with 25 letters and a space the line is 54 characters
                 // but 82 bytes, so a limit counted in bytes would break it.
                 for (int i = 0; i < 28; ++i)
                     s += "\xc3\xa9";
                 return s;
             }(),
         std::string(25, 'a') + " " +
             [] {
                 std::string s;
                 for (int i = 0; i < 28; ++i)
                     s += "\xc3\xa9";
                 return s;
             }() +
             "|\n"},
    };
    for (const auto& c : cases) {
        const std::string actual = lines(wrap_words(c.text, 54));
        if (actual != c.expected) {
            fail(std::string(c.what) + ":\n--- expected\n" + c.expected + "--- actual\n" + actual);
        }
    }
}

// Checks whole rows: the option on the left, the description starting at column 24, and
// continuation lines indented to that same column.
void option_rows() {
    using test_runner::detail::option_row;
    struct Case {
        OptionSpec spec;
        // True when the table has some option with a short name. Rows without one then start their
        // long name at column 8, in line with the others; when false they start at column 4.
        bool any_short;
        std::string expected;
    };
    using test_runner::detail::OptionId;
    // The indent of every description line after the first. The space after a long name counts
    // towards the left part even without a hint: 8 + 2 + 12 + 1 is 23 for "abcdefghijkl", and one
    // more letter reaches 24 and pushes the description down.
    const std::string pad24(24, ' ');
    // OptionSpec holds views: the text must outlive the table.
    const std::string paragraphs = "one two\n\nthree " + w55;
    const Case cases[] = {
        {{OptionId::help, 'h', "help", "", OptionKind::flag, false, "Display this message"},
         true,
         "    -h, --help          Display this message"},
        {{OptionId::logfile, '\0', "logfile", "PATH", OptionKind::valued, false, "Write logs"},
         true,
         "        --logfile PATH  Write logs"},
        {{OptionId::logfile, '\0', "logfile", "PATH", OptionKind::valued, false, "Write logs"},
         false,
         "    --logfile PATH      Write logs"},
        // The hint of a flag is not shown.
        {{OptionId::list, '\0', "list", "IGNORED", OptionKind::flag, false, "List"},
         true,
         "        --list          List"},
        {{OptionId::skip, '\0', "skip", "FILTER", OptionKind::repeatable, false, "Skip"},
         true,
         "        --skip FILTER   Skip"},
        {{OptionId::unstable, 'U', "", "unstable-options", OptionKind::valued, false, "a\n  b"},
         true,
         "    -U unstable-options a\n" + pad24 + "b"},
        // 23 characters are padded, 24 go to the next line.
        {{OptionId::test, '\0', "abcdefghijkl", "", OptionKind::flag, false, "d"},
         true,
         "        --abcdefghijkl  d"},
        {{OptionId::test, '\0', "abcdefghijklm", "", OptionKind::flag, false, "d"},
         true,
         "        --abcdefghijklm \n" + pad24 + "d"},
        {{OptionId::test_threads, '\0', "test-threads", "n_threads", OptionKind::valued, false,
          "Number of threads used for running tests in parallel"},
         true,
         "        --test-threads n_threads\n" + pad24 +
             "Number of threads used for running tests in parallel"},
        {{OptionId::test, '\0', "x", "", OptionKind::flag, false, paragraphs},
         true,
         "        --x             one two\n" + pad24 + "three\n" + pad24 + w55},
    };
    for (const auto& c : cases) {
        const std::string actual = option_row(c.spec, c.any_short);
        // The bars in the message mark where each text ends, because a row may differ only in a
        // trailing space.
        if (actual != c.expected) {
            fail("row of --" + std::string(c.spec.long_name) + ":\n--- expected\n" + c.expected +
                 "|\n--- actual\n" + actual + "|");
        }
    }
}

// The third argument is the width of the whole line, marker included. For "mark" the prefix takes
// 13 columns, so at width 25 "aaaa bbbb" ends at 22 and adding " cccc" would end at 27, which
// wraps.
void attribute_entries() {
    using test_runner::detail::attribute_entry;
    assert_eq(attribute_entry("m", "short", 80), std::string("    `m` - short\n"));
    // Continuation lines start under the first word of the explanation.
    assert_eq(attribute_entry("mark", "aaaa bbbb cccc dddd", 25),
              std::string("    `mark` - aaaa bbbb\n"
                          "             cccc dddd\n"));
    // A marker wider than the line still leaves one word per line.
    assert_eq(attribute_entry("a-very-long-marker", "x y", 10),
              std::string("    `a-very-long-marker` - x\n"
                          "                           y\n"));
}

// main passes only this table to the runner, so a new test function needs an entry here to run.
// Entries are kept in name order.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(attribute_entries),
    TEST_RUNNER_UNIT_TEST(full_help_text),
    TEST_RUNNER_UNIT_TEST(option_rows),
    TEST_RUNNER_UNIT_TEST(usage_line_without_program_path),
    TEST_RUNNER_UNIT_TEST(wrapping_rule),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
