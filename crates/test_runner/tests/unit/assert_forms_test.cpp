// The newer forms of check, in process: displays of pairs, tuples, maps,
// variants and types with no display; the line diff of multi-line texts and
// the first differing index of sequences; tolerances; the positions of
// helpers that pass their call site on.

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "test_runner/test_runner.hpp"

namespace forms {

// Neither a display nor an operator<<, and no way to iterate it.
struct Opaque {
    int value = 0;
    bool operator==(const Opaque&) const = default;
};

struct Wide {
    unsigned char bytes[20] = {};
};

}  // namespace forms

namespace {

using test_runner::assert_eq;
using test_runner::AssertionFailure;
using test_runner::display_of;

template <class F>
AssertionFailure failure_of(F body) {
    try {
        body();
    } catch (const AssertionFailure& failure) {
        return failure;
    }
    test_runner::fail("the assertion did not fail");
}

template <class F>
std::string message_of(F body) {
    return failure_of(body).message();
}

TEST_RUNNER_TEST(compound_values_display_their_parts) {
    const struct {
        std::string shown;
        std::string expected;
    } cases[] = {
        {display_of(std::pair<int, std::string>{1, "a"}), "(1, \"a\")"},
        {display_of(std::tuple<>{}), "()"},
        {display_of(std::make_tuple(1, 2.5, std::string("x"), 'c')), "(1, 2.5, \"x\", 'c')"},
        {display_of(std::map<std::string, std::vector<int>>{{"b", {2}}, {"a", {}}}),
         "{\"a\": [], \"b\": [2]}"},
        {display_of(std::map<int, int>{}), "{}"},
        {display_of(std::multimap<int, char>{{1, 'x'}, {1, 'y'}}), "{1: 'x', 1: 'y'}"},
        // Sets keep the list form they always had.
        {display_of(std::set<int>{3, 1}), "[1, 3]"},
        {display_of(std::variant<int, std::string>(std::string("v"))), "\"v\""},
        {display_of(std::variant<std::monostate, int>{}), "monostate"},
        {display_of(std::monostate{}), "monostate"},
        {display_of(std::vector<std::pair<int, std::optional<int>>>{{1, std::nullopt}}),
         "[(1, None)]"},
    };
    for (const auto& c : cases) {
        assert_eq(c.shown, c.expected);
    }
}

TEST_RUNNER_TEST(a_type_without_display_shows_its_name_and_bytes) {
    // Equal values compile and pass; unequal ones show the bytes.
    assert_eq(forms::Opaque{7}, forms::Opaque{7});
    const std::string message = message_of([] { assert_eq(forms::Opaque{1}, forms::Opaque{2}); });
    const bool little = display_of(forms::Opaque{1}).ends_with("01 00 00 00>");
    assert_eq(message, std::string("assertion `left == right` failed\n  left: <forms::Opaque: 4 "
                                   "bytes: ") +
                           (little ? "01 00 00 00" : "00 00 00 01") +
                           ">\n right: <forms::Opaque: 4 bytes: " +
                           (little ? "02 00 00 00" : "00 00 00 02") + ">");
    forms::Wide wide;
    for (unsigned char i = 0; i < 20; ++i) {
        wide.bytes[i] = i;
    }
    assert_eq(display_of(wide),
              std::string("<forms::Wide: 20 bytes: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e "
                          "0f ...>"));
}

TEST_RUNNER_TEST(multi_line_texts_end_with_a_line_diff) {
    const std::string prefix = "assertion `left == right` failed\n  left: ";
    const struct {
        std::string left;
        std::string right;
        std::string diff;  // after the left/right block
    } cases[] = {
        // One-line texts: no diff.
        {"abc", "abd", ""},
        {"a\nb\nc\nd", "a\nb\nX\nd", "\ndiff (-left +right):\n@@ -1,4 +1,4 @@\n a\n b\n-c\n+X\n d"},
        // Only the context around each change, in separate hunks when far
        // apart.
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "1\nX\n3\n4\n5\n6\n7\n8\nY\n10",
         "\ndiff (-left +right):\n@@ -1,4 +1,4 @@\n 1\n-2\n+X\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n "
         "8\n-9\n+Y\n "
         "10"},
        // Lines only on one side.
        {"a\nb", "a\nb\nc", "\ndiff (-left +right):\n@@ -1,2 +1,3 @@\n a\n b\n+c"},
        {"x\ny", "y", "\ndiff (-left +right):\n@@ -1,2 +1,1 @@\n-x\n y"},
    };
    for (const auto& c : cases) {
        assert_eq(message_of([&] { assert_eq(c.left, c.right); }),
                  prefix + "\"" + c.left + "\"\n right: \"" + c.right + "\"" + c.diff);
    }
    // A C string against a std::string is a text too.
    const std::string mixed = message_of([] { assert_eq("a\nb", std::string("a\nc")); });
    test_runner::assert_true(mixed.ends_with("\n-b\n+c"), mixed);
}

TEST_RUNNER_TEST(sequences_of_one_length_name_the_first_difference) {
    assert_eq(message_of([] {
                  assert_eq(std::vector<int>{1, 2, 3}, std::vector<int>{1, 5, 6});
              }),
              std::string("assertion `left == right` failed\n  left: [1, 2, 3]\n right: [1, 5, "
                          "6]\nfirst difference at index 1"));
    // Of different lengths, or one-line values of another kind: as before.
    assert_eq(message_of([] {
                  assert_eq(std::vector<int>{1}, std::vector<int>{1, 2});
              }),
              std::string("assertion `left == right` failed\n  left: [1]\n right: [1, 2]"));
    assert_eq(message_of([] {
                  assert_eq(std::map<int, int>{{1, 2}}, std::map<int, int>{{1, 3}});
              }),
              std::string("assertion `left == right` failed\n  left: {1: 2}\n right: {1: 3}"));
}

TEST_RUNNER_TEST(tolerances_show_the_difference) {
    using test_runner::assert_float_eq;
    using test_runner::assert_near;
    assert_near(1.0, 1.25, 0.25);
    assert_near(-3, 3, 6);
    assert_float_eq(0.1 + 0.2, 0.3);
    assert_float_eq(0.1f + 0.2f, 0.3f);
    assert_float_eq(0.0, -0.0);
    assert_float_eq(std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::string message;
        std::string expected;
    } cases[] = {
        {message_of([] { assert_near(2, 5, 1); }),
         "assertion `|left - right| <= tolerance` failed\n      left: 2\n     right: 5\n "
         "tolerance: 1\ndifference: 3"},
        {message_of([&] { assert_near(nan, 1.0, 1e9); }),
         "assertion `|left - right| <= tolerance` failed\n      left: nan\n     right: 1\n "
         "tolerance: 1e+09\ndifference: nan"},
        {message_of([] { assert_float_eq(1.0, 1.0 + 5 * std::numeric_limits<double>::epsilon()); }),
         "assertion `left == right` (within 4 ULPs) failed\n      left: 1\n     right: "
         "1.000000000000001\ndifference: 1.1102230246251565e-15"},
        {message_of([&] { assert_float_eq(nan, nan); }),
         "assertion `left == right` (within 4 ULPs) failed\n      left: nan\n     right: "
         "nan\ndifference: nan"},
    };
    for (const auto& c : cases) {
        assert_eq(c.message, c.expected);
    }
    // Four steps apart passes, five fails.
    double four = 1.0;
    for (int i = 0; i < 4; ++i) {
        four = std::nextafter(four, 2.0);
    }
    assert_float_eq(1.0, four);
    test_runner::assert_true(
        !message_of([&] { assert_float_eq(1.0, std::nextafter(four, 2.0)); }).empty(),
        "five steps apart");
}

void require_even(int value, test_runner::CallSite site = test_runner::CallSite::current()) {
    if (value % 2 != 0) {
        test_runner::fail("odd", site);
    }
}

TEST_RUNNER_TEST(positions_point_at_the_callee) {
    // Written on lines of their own so the columns are known: the callee's
    // first letter, after any template arguments are skipped.
    const AssertionFailure helper = failure_of([] {
        require_even(3);  // column 9
    });
    const AssertionFailure throws = failure_of([] {
        test_runner::assert_throws<std::invalid_argument>([] {});  // column 22
    });
    const AssertionFailure spaced = failure_of([] {
        test_runner::assert_throws<std::pair<int, int>>([] {});  // column 22
    });
    assert_eq(helper.position().line + 3, throws.position().line);
    assert_eq(helper.position().column, 9U);
    assert_eq(throws.position().column, 22U);
    assert_eq(spaced.position().column, 22U);
}

}  // namespace
