/*
 * Checks the reading of compiled terminfo descriptions and the search for their files.
 * parse_terminfo is first run on files that tic compiles from the two sources below, then on byte
 * strings that build lays out from a Layout, which allow odd offsets and headers that contradict
 * the content. The search is checked in two steps: terminfo_candidates for the exact order of
 * paths, and find_terminfo_file against temporary directories with real files. The first test
 * needs tic to be installed.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/files.hpp"
#include "terminal/terminfo.hpp"
#include "terminal_support.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::Environment;
using test_runner::parse_terminfo;
namespace cap = test_runner::terminfo_cap;

namespace {

// Index of the pairs number within the numbers section. Both sources below set pairs, and the
// tests read it back through this index.
constexpr std::size_t max_pairs = 14;

// Fits in 16-bit numbers, so tic writes the legacy format; the user-defined
// capabilities add an extended section after the string table.
constexpr const char* small_source =
    "small|small test terminal,\n"
    "\tcolors#8, pairs#64,\n"
    "\tsetaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, sgr0=\\E[0m$<2>,\n"
    "\tXT, Ms=\\E]52;%p1%s;%p2%s\\007, U8#1,\n";

// pairs#65536 does not fit in 16 bits: tic writes 32-bit numbers.
constexpr const char* big_source =
    "big|big test terminal,\n"
    "\tcolors#0x1000000, pairs#0x10000,\n"
    "\tsetaf=\\E[38;5;%p1%dm, setab=\\E[48;5;%p1%dm, op=\\E[39;49m,\n";

// Numbers shown as text: "-" when absent.
std::string shown(std::optional<std::int32_t> number) {
    return number ? std::to_string(*number) : "-";
}

// Turns flags into digits so that they compare and print as text: true, false, true becomes "101".
std::string shown(const std::vector<bool>& flags) {
    std::string out;
    for (bool flag : flags) {
        out.push_back(flag ? '1' : '0');
    }
    return out;
}

int magic_of(const std::string& bytes) {
    // The low byte comes first, so 0x1a 0x01 gives 0x11a, which is 0432 in octal. The casts keep
    // bytes from 0x80 up from turning negative where char is signed, and at() throws if the file
    // holds fewer than two bytes.
    return static_cast<unsigned char>(bytes.at(0)) | (static_cast<unsigned char>(bytes.at(1)) << 8);
}

void reads_both_formats_written_by_tic() {
    test_support::TempDir dir;
    terminal_test::compile_description(dir.path(), small_source);
    terminal_test::compile_description(dir.path(), big_source);
    // tic files an entry under the first letter of its name, hence /s/small and /b/big.
    const std::string small_bytes = test_support::read_file(dir.path() + "/s/small");
    const std::string big_bytes = test_support::read_file(dir.path() + "/b/big");
    // Proves that the two sources really produced different formats. Without these checks a change
    // to a source could leave one format untested while the rest still passed.
    assert_eq(magic_of(small_bytes), 0432);
    assert_eq(magic_of(big_bytes), 01036);

    const auto small = parse_terminfo(small_bytes);
    assert_true(small.has_value(), "small.has_value()");
    assert_eq(small->names, std::vector<std::string>{"small", "small test terminal"});
    assert_eq(shown(small->number(cap::max_colors)), std::string("8"));
    assert_eq(shown(small->number(max_pairs)), std::string("64"));
    assert_eq(small->string(cap::set_a_foreground), std::optional<std::string>("\x1b[3%p1%dm"));
    // The parser hands back the padding mark $<2> untouched.
    assert_eq(small->string(cap::exit_attribute_mode), std::optional<std::string>("\x1b[0m$<2>"));
    // The small source sets no op and the big one no sgr0, so each entry also covers a string
    // capability that is absent.
    assert_eq(small->string(cap::orig_pair), std::optional<std::string>());

    const auto big = parse_terminfo(big_bytes);
    assert_true(big.has_value(), "big.has_value()");
    assert_eq(shown(big->number(cap::max_colors)), std::string("16777216"));
    assert_eq(shown(big->number(max_pairs)), std::string("65536"));
    assert_eq(big->string(cap::set_a_background), std::optional<std::string>("\x1b[48;5;%p1%dm"));
    assert_eq(big->string(cap::orig_pair), std::optional<std::string>("\x1b[39;49m"));
    assert_eq(big->string(cap::exit_attribute_mode), std::optional<std::string>());
}

// Writes the low 16 bits, low byte first. Negative values come out in two's complement, so -1
// becomes ff ff and -2 becomes fe ff.
void put16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// The parts of a description in file order. names is given without its closing NUL, which build
// adds, and offsets count bytes from the start of table. With the defaults the names take 7 bytes,
// a figure that the header overrides in rejects_malformed_headers repeat.
struct Layout {
    int magic = 0432;
    std::string names = "t|test";
    std::string booleans;
    std::vector<std::int32_t> numbers;
    std::vector<int> offsets;
    std::string table;
};

// A compiled description laid out by hand; sizes in the header can be
// overridden to lie about the content.
std::string build(const Layout& layout, std::vector<int> header_override = {}) {
    // Follows the layout's own magic and not an overridden one, so a false magic in the header
    // leaves the body as it was.
    const bool wide = layout.magic == 01036;
    // The names size includes the closing NUL. Numbers and offsets are counted in entries, while
    // names and table are counted in bytes.
    std::vector<int> header = {layout.magic,
                               static_cast<int>(layout.names.size() + 1),
                               static_cast<int>(layout.booleans.size()),
                               static_cast<int>(layout.numbers.size()),
                               static_cast<int>(layout.offsets.size()),
                               static_cast<int>(layout.table.size())};
    // Overrides replace fields from the front, so reaching a later field means repeating the ones
    // before it. The list must not be longer than the six header fields, as the index is not
    // checked.
    for (std::size_t i = 0; i < header_override.size(); ++i) {
        header[i] = header_override[i];
    }
    std::string out;
    for (int field : header) {
        put16(out, field);
    }
    out += layout.names;
    out.push_back('\0');
    out += layout.booleans;
    // Numbers must start at an even position. The header takes 12 bytes, so names and booleans
    // together decide whether a pad byte is needed.
    if (out.size() % 2 != 0) {
        out.push_back('\0');
    }
    for (std::int32_t n : layout.numbers) {
        put16(out, n & 0xffff);
        // The wide format stores 32-bit numbers, low half first: 0x12345678 is written as 78 56 34
        // 12.
        if (wide) {
            put16(out, (n >> 16) & 0xffff);
        }
    }
    for (int offset : layout.offsets) {
        put16(out, offset);
    }
    out += layout.table;
    return out;
}

void reads_hand_built_layouts() {
    Layout odd;  // "t|tests" + NUL is 8 bytes; one boolean makes the pad byte needed
    odd.names = "t|tests";
    // The explicit length keeps the NUL in the middle. The three flags bring the size to 12 + 8 +
    // 3 = 23, so build pads to 24.
    odd.booleans = std::string("\x01\x00\x01", 3);
    // -1 and -2 both have to read as absent, and so does index 3, which lies past the end of the
    // list.
    odd.numbers = {-1, 80, -2};
    // Offsets 0, 4 and 7 point at "abc", "de" and "fg" in the 9-byte table. The negative ones and
    // 100, which is past its end, must give no string without making the whole parse fail.
    odd.offsets = {0, -1, -2, 4, 100, 7};
    odd.table = std::string("abc\0de\0fg", 9);  // the last string has no terminator
    const auto info = parse_terminfo(build(odd));
    assert_true(info.has_value(), "info.has_value()");
    assert_eq(info->names, std::vector<std::string>{"t", "tests"});
    assert_eq(shown(info->booleans), std::string("101"));
    assert_eq(shown(info->number(0)), std::string("-"));
    assert_eq(shown(info->number(1)), std::string("80"));
    assert_eq(shown(info->number(2)), std::string("-"));
    assert_eq(shown(info->number(3)), std::string("-"));
    const std::vector<std::optional<std::string>> expected = {"abc", std::nullopt, std::nullopt,
                                                              "de",  std::nullopt, "fg"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        assert_eq(info->string(i), expected[i]);
    }

    Layout wide;
    wide.magic = 01036;
    // All four bytes differ, so a wrong byte or half order would change the number read back.
    wide.numbers = {0x12345678, -1};
    wide.offsets = {0};
    wide.table = std::string("x\0", 2);
    // Bytes after the string table must not make the parse fail.
    const auto wide_info = parse_terminfo(build(wide) + "trailing extended section \xff\xff");
    assert_true(wide_info.has_value(), "wide_info.has_value()");
    assert_eq(shown(wide_info->number(0)), std::string("305419896"));
    assert_eq(shown(wide_info->number(1)), std::string("-"));
}

void rejects_malformed_headers() {
    Layout base;
    base.numbers = {8};
    base.offsets = {0};
    base.table = std::string("x\0", 2);
    // The intact form is 26 bytes: 12 of header, 7 of names, 1 of padding, then 2 each for the
    // number, the offset and the table. The cuts below rely on this: 11 is one byte short of a
    // header, and 21 ends halfway through the number at 20.
    const std::string valid = build(base);
    struct Bad {
        const char* what;
        std::string bytes;
    };
    // Each overridden header repeats the true values up to the field it falsifies. For example,
    // the last value 3 claims one byte more than the table has.
    const std::vector<Bad> cases = {
        {"empty", ""},
        {"short header", valid.substr(0, 11)},
        {"wrong magic", build(base, {0433})},
        {"negative names size", build(base, {0432, -5})},
        {"negative number count", build(base, {0432, 7, 0, -1})},
        {"table past the end", build(base, {0432, 7, 0, 1, 1, 3})},
        {"strings past the end", build(base, {0432, 7, 0, 1, 30000, 2})},
        {"cut in the numbers", valid.substr(0, 21)},
    };
    for (const Bad& bad : cases) {
        if (parse_terminfo(bad.bytes).has_value()) {
            test_runner::fail(std::string("accepted: ") + bad.what);
        }
    }
    // Shows that the base itself is accepted. Otherwise a mistake in it could explain every
    // rejection above.
    assert_true(parse_terminfo(valid).has_value(), "parse_terminfo(valid).has_value()");
}

void lists_candidate_files_in_search_order() {
    using Paths = std::vector<std::string>;
    // Each directory yields two paths, one by first letter and one by its hex code, 78 for x. In
    // the TERMINFO_DIRS case below the list splits into /a, empty, /b, empty, so the system
    // directory appears twice: duplicates are kept, and HOME adds nothing.
    const std::string separator(1, test_runner::platform::path_list_separator());
    assert_eq(test_runner::terminfo_candidates(
                  "xterm", Environment::of({{"TERMINFO", "/own"}, {"HOME", "/home/u"}})),
              Paths{"/own/x/xterm", "/own/78/xterm", "/home/u/.terminfo/x/xterm",
                    "/home/u/.terminfo/78/xterm", "/etc/terminfo/x/xterm", "/etc/terminfo/78/xterm",
                    "/lib/terminfo/x/xterm", "/lib/terminfo/78/xterm",
                    "/usr/share/terminfo/x/xterm", "/usr/share/terminfo/78/xterm",
                    "/boot/system/data/terminfo/x/xterm", "/boot/system/data/terminfo/78/xterm"});
    // TERMINFO_DIRS replaces the default list; empty entries stand for the
    // system directory.
    assert_eq(
        test_runner::terminfo_candidates(
            "Ab",
            Environment::of({{"TERMINFO_DIRS", "/a" + separator + separator + "/b" + separator},
                             {"HOME", "/home/u"}})),
        Paths{"/a/A/Ab", "/a/41/Ab", "/usr/share/terminfo/A/Ab", "/usr/share/terminfo/41/Ab",
              "/b/A/Ab", "/b/41/Ab", "/usr/share/terminfo/A/Ab", "/usr/share/terminfo/41/Ab"});
    // A non-ASCII name is filed under its first byte, not its first character.
    assert_eq(
        test_runner::terminfo_candidates("\xc3\xa9t", Environment::of({{"TERMINFO_DIRS", "/t"}})),
        Paths{"/t/\xc3/\xc3\xa9t", "/t/c3/\xc3\xa9t"});
    // The name becomes the last part of a path, so empty and dot names and those with a slash or
    // backslash must yield no candidates at all.
    for (const char* unsafe : {"", ".", "..", "../../etc/passwd", "a/b", "x\\y"}) {
        if (!test_runner::terminfo_candidates(unsafe, Environment::of({{"TERMINFO", "/t"}}))
                 .empty()) {
            test_runner::fail(std::string("unsafe name accepted: ") + unsafe);
        }
    }
}

// The three directories hold the same terminal name with different contents, so the text returned
// tells which file was chosen.
void finds_the_first_existing_file() {
    test_support::TempDir own;
    test_support::TempDir listed;
    test_support::TempDir home;
    // The code of s is 73. With no /s/small in this directory, the search has to go on from the
    // letter path to the code path.
    test_support::write_file(own.path() + "/73/small", "own, by code");
    test_support::write_file(listed.path() + "/s/small", "listed, by letter");
    test_support::write_file(home.path() + "/.terminfo/s/small", "home");
    const auto read = test_runner::FileReader(test_runner::platform::read_file);
    // Takes the variables by value because it adds HOME and then moves them into the environment.
    // Every lookup thus sees the temporary home directory.
    const auto find = [&](std::map<std::string, std::string, std::less<>> vars) {
        vars["HOME"] = home.path();
        return test_runner::find_terminfo_file(Environment::of(std::move(vars)), read);
    };
    assert_eq(find({{"TERM", "small"}, {"TERMINFO", own.path()}, {"TERMINFO_DIRS", listed.path()}}),
              std::optional<std::string>("own, by code"));
    // A listed directory that does not exist is passed over, and the search goes on to the next.
    assert_eq(find({{"TERM", "small"},
                    {"TERMINFO_DIRS",
                     "/nonexistent" + std::string(1, test_runner::platform::path_list_separator()) +
                         listed.path()}}),
              std::optional<std::string>("listed, by letter"));
    assert_eq(find({{"TERM", "small"}}), std::optional<std::string>("home"));
    assert_eq(find({{"TERM", "absent-terminal"}, {"TERMINFO_DIRS", listed.path()}}),
              std::optional<std::string>());
    // Without TERM there is no name to look for, so nothing is found even though the directory
    // holds a file.
    assert_eq(find({{"TERMINFO", own.path()}}), std::optional<std::string>());
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(reads_both_formats_written_by_tic),
    TEST_RUNNER_UNIT_TEST(reads_hand_built_layouts),
    TEST_RUNNER_UNIT_TEST(rejects_malformed_headers),
    TEST_RUNNER_UNIT_TEST(lists_candidate_files_in_search_order),
    TEST_RUNNER_UNIT_TEST(finds_the_first_existing_file),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
