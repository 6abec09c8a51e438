/*
 * Checks how terminal parameter strings expand, by comparing the output of expand_param_string
 * with text written out by hand. Tables of format, parameters and expected bytes go through
 * check_cases, while the size cap and the removal of padding are asserted directly. The rows pin
 * the stack operators, conditionals, variables, printf-like formatting and the result for broken
 * input. main hands the descriptor table to the runner, so a new test function must be added to
 * that table to run.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/param_string.hpp"
#include "terminal_support.hpp"
#include "test_runner/table.hpp"

using terminal_test::escaped;
using test_runner::assert_eq;
using test_runner::ParamValue;

namespace {

struct Case {
    const char* format;
    std::vector<ParamValue> params;
    const char* expected;
};

// Gathers the mismatches and fails once at the end, so one run shows every wrong row. The expected
// text is a C string and ends at its first NUL, so output holding a NUL byte cannot be given as a
// row.
void check_cases(const std::vector<Case>& cases) {
    std::string failures;
    for (const Case& c : cases) {
        const std::string actual = test_runner::expand_param_string(c.format, c.params);
        if (actual != c.expected) {
            failures += "  " + escaped(c.format) + " gave \"" + escaped(actual) +
                        "\", expected \"" + escaped(c.expected) + "\"\n";
        }
    }
    if (!failures.empty()) {
        test_runner::fail("expansions differ:\n" + failures);
    }
}

// Picks one of three forms by colour number: below 8 gives 3N, below 16 gives 9 followed by N-8,
// and the rest give 38;5;N. Colour 9 therefore becomes 91.
constexpr const char* xterm_256_setaf =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";

void expands_real_colour_and_cursor_strings() {
    // The %i row adds one to both parameters, turning {0, 4} into 1;5. The row after it adds the
    // code of a space, 32, so 3 becomes 35, '#', and 12 becomes 44, ','.
    check_cases({
        {"\x1b[3%p1%dm", {1}, "\x1b[31m"},
        {xterm_256_setaf, {1}, "\x1b[31m"},
        {xterm_256_setaf, {9}, "\x1b[91m"},
        {xterm_256_setaf, {100}, "\x1b[38;5;100m"},
        {"\x1b[%i%p1%d;%p2%dH", {0, 4}, "\x1b[1;5H"},
        {"\x1b=%p1%' '%+%c%p2%' '%+%c", {3, 12}, "\x1b=#,"},
        {"100%%", {}, "100%"},
    });
}

void evaluates_arithmetic_logic_and_comparisons() {
    // The value pushed first is the left operand, so 12 then 5 with %- gives 7. The bitwise row
    // uses 1100 and 1010, for which and, or and xor all differ: 8, 14 and 6.
    check_cases({
        {"%p1%{5}%-%d", {12}, "7"},
        {"%{6}%{3}%*%d", {}, "18"},
        {"%{7}%{2}%/%d", {}, "3"},
        {"%{7}%{2}%m%d", {}, "1"},
        {"%{12}%{10}%&%d %{12}%{10}%|%d %{12}%{10}%^%d", {}, "8 14 6"},
        {"%{3}%{2}%>%d%{3}%{2}%<%d%{3}%{3}%=%d", {}, "101"},
        {"%{1}%{0}%A%d%{1}%{0}%O%d%{2}%{3}%A%d", {}, "011"},
        {"%{0}%!%d %{4}%!%d %{0}%~%d", {}, "1 0 -1"},
        {"%'A'%d %{65}%c", {}, "65 A"},
        {"%p1%l%d", {std::string("hello")}, "5"},
    });
}

void follows_nested_and_chained_conditionals() {
    // An else-if chain puts a new condition after %e and is closed by a single %; while the nested
    // form below closes each %? with its own.
    const char* chain = "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;.";
    const char* nested = "%?%p1%t%?%p2%tA%eB%;%eC%;.";
    check_cases({
        {chain, {1}, "one."},
        {chain, {2}, "two."},
        {chain, {3}, "three."},
        {chain, {7}, "other."},
        {nested, {1, 1}, "A."},
        {nested, {1, 0}, "B."},
        {nested, {0, 1}, "C."},
        {"%?%p1%tyes%;.", {0}, "."},
        // Skipped branches hold operators that look like markers.
        {"%?%p1%t%'%'%e%%;%;x", {0}, "%;x"},
    });
}

void keeps_variables_within_one_expansion() {
    // Row order matters here: earlier rows store 4 in a and "txt" in A, so the last row's 0|0 also
    // shows that nothing carries over from one call to the next.
    check_cases({
        {"%p1%Pa%ga%ga%+%d", {4}, "8"},
        {"%{5}%PZ%gZ%d", {}, "5"},
        {"%p1%PA", {std::string("txt")}, ""},
        {"%gA%d|%ga%d", {}, "0|0"},
    });
}

void formats_with_flags_width_and_precision() {
    // The colon lets - and + be read as flags instead of arithmetic operators. Zero with precision
    // 0 prints nothing, as in C printf, and -1 in hex shows 32 bits.
    check_cases({
        {"%p1%:-5d|", {42}, "42   |"},
        {"%p1%5d|%p2%03d", {42, 42}, "   42|042"},
        {"%p1%#x %p2%X %p3%o %p4%#o", {255, 255, 8, 8}, "0xff FF 10 010"},
        {"%p1%:+d|%p2% d|%p3%d", {5, 5, -5}, "+5| 5|-5"},
        {"%p1%.3d|%p2%05d|%p3%.0d|", {7, -5, 0}, "007|-0005||"},
        {"%p1%s|%p1%5.2s|%p1%:-5s|", {std::string("abc")}, "abc|   ab|abc  |"},
        {"%p1%x", {-1}, "ffffffff"},
    });
}

void survives_malformed_strings() {
    // Popping an empty stack yields 0 or empty text, and dividing by zero yields 0. Arithmetic
    // wraps at 32 bits: 99999999999 less 23 times 2^32 leaves 1215752191.
    check_cases({
        {"abc%", {}, "abc"},
        {"a%zb", {}, "ab"},
        {"%d%s|", {}, "0|"},
        {"%+%d", {}, "0"},
        {"%{5}%{0}%/%d %{5}%{0}%m%d", {}, "0 0"},
        {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
        {"%p1%{-1}%/%d", {std::int32_t{-2147483647 - 1}}, "-2147483648"},
        {"%{99999999999}%d", {}, "1215752191"},
        {"%?%p1%tunterminated", {0}, ""},
        {"%e%;x", {}, "x"},
        {"%P%g%p%'", {}, ""},
        {"%p1%:-.d|", {3}, "3|"},
    });
    // A NUL from %c is kept as a byte.
    assert_eq(test_runner::expand_param_string("%{0}%c", {}).size(), std::size_t{1});
}

void caps_the_output_size() {
    // The two widths ask for 199998 characters, and the result must be cut to exactly the cap, not
    // dropped.
    const std::string wide = test_runner::expand_param_string("%99999d%99999d", {1, 2});
    assert_eq(wide.size(), test_runner::max_expansion_size);
    std::string repeated;
    // 300 copies of a 100-character string make 30000 characters from small pieces, so the cap has
    // to hold for the whole output and not just for one wide field.
    for (int i = 0; i < 300; ++i) {
        repeated += "%p1%s";
    }
    const std::string text(100, 'x');
    assert_eq(test_runner::expand_param_string(repeated, std::vector<ParamValue>{text}).size(),
              test_runner::max_expansion_size);
}

void removes_only_well_formed_padding() {
    // The numeric forms go, including the one with a fraction and the * and / marks. An empty, a
    // non-numeric and an unclosed $< stay as plain text.
    assert_eq(test_runner::remove_padding("\x1b[m$<2>x$<5.5*/>y$<>$<a>$<3"),
              std::string("\x1b[mxy$<>$<a>$<3"));
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(expands_real_colour_and_cursor_strings),
    TEST_RUNNER_UNIT_TEST(evaluates_arithmetic_logic_and_comparisons),
    TEST_RUNNER_UNIT_TEST(follows_nested_and_chained_conditionals),
    TEST_RUNNER_UNIT_TEST(keeps_variables_within_one_expansion),
    TEST_RUNNER_UNIT_TEST(formats_with_flags_width_and_precision),
    TEST_RUNNER_UNIT_TEST(survives_malformed_strings),
    TEST_RUNNER_UNIT_TEST(caps_the_output_size),
    TEST_RUNNER_UNIT_TEST(removes_only_well_formed_padding),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
