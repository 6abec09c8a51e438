// The checks written as expressions (TEST_RUNNER_REQUIRE), the ordering
// checks, integers of mixed signedness, relative tolerances, checks that
// nothing is thrown, characters and control bytes as messages show them,
// and captures and notes, in process: each failure's message whole. The
// forms that keep going are run from outside, in the docs' examples, whose
// reports are compared byte for byte.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_runner/check.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::AssertionFailure;
using test_runner::display_of;

// Runs the body and hands back the text of the AssertionFailure it throws, so a failing check can
// be examined as plain data. An exception of any other type passes through and fails the calling
// test.
template <class F>
std::string message_of(F body) {
    try {
        body();
    } catch (const AssertionFailure& failure) {
        return failure.message();
    }
    // Stands after the try block on purpose: fail throws an AssertionFailure too, and inside the
    // block it would be caught and returned as if the body had failed with this text.
    test_runner::fail("the assertion did not fail");
}

// One pair for check_messages. Both strings are complete before the comparison starts, because the
// whole list is built as its argument; a body that fails to fail therefore ends the test before
// any pair is compared.
struct Message {
    std::string actual;
    std::string expected;
};

// Compares the pairs in list order and stops at the first mismatch, since assert_eq throws; later
// pairs are then not looked at.
void check_messages(const std::vector<Message>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The pairs carry no names, so the index, counted from 0, is what leads from a mismatch
        // back to its entry in the list.
        TEST_RUNNER_CONTEXT("case ", i);
        assert_eq(cases[i].actual, cases[i].expected);
    }
}

TEST_RUNNER_TEST(require_shows_the_expression_and_both_sides) {
    const std::vector<int> t{1, 2, 3};
    const std::string name = "north";
    // A null pointer and an empty optional both count as false when used as the whole condition,
    // yet the message must show them differently, as nullptr and None.
    const int* none = nullptr;
    const std::optional<int> empty;
    const bool ready = false;
    check_messages({
        {message_of([&] { TEST_RUNNER_REQUIRE(t.size() > 5); }),
         "assertion `t.size() > 5` failed\n  with: 3 > 5"},
        {message_of([&] { TEST_RUNNER_REQUIRE(t[0] == 2); }),
         "assertion `t[0] == 2` failed\n  with: 1 == 2"},
        {message_of([&] { TEST_RUNNER_REQUIRE(t[1] != 2); }),
         "assertion `t[1] != 2` failed\n  with: 2 != 2"},
        {message_of([&] { TEST_RUNNER_REQUIRE(t[2] < 3); }),
         "assertion `t[2] < 3` failed\n  with: 3 < 3"},
        {message_of([&] { TEST_RUNNER_REQUIRE(t[2] <= 2); }),
         "assertion `t[2] <= 2` failed\n  with: 3 <= 2"},
        {message_of([&] { TEST_RUNNER_REQUIRE(t[0] >= 2); }),
         "assertion `t[0] >= 2` failed\n  with: 1 >= 2"},
        // Arithmetic and shifts are evaluated before the comparison.
        {message_of([&] { TEST_RUNNER_REQUIRE(t[0] + t[1] > 1 << 2); }),
         "assertion `t[0] + t[1] > 1 << 2` failed\n  with: 3 > 4"},
        {message_of([&] { TEST_RUNNER_REQUIRE(name == "south"); }),
         "assertion `name == \"south\"` failed\n  with: \"north\" == \"south\""},
        {message_of([&] {
             // The preprocessor splits this argument at the commas inside the braces, so the macro
             // has to accept several arguments and join them again for both the expression and its
             // text. The vectors differ first at index 1, where 2 meets 5.
             TEST_RUNNER_REQUIRE(t == std::vector<int>{1, 5, 3});
         }),
         "assertion `t == std::vector<int>{1, 5, 3}` failed\n  with: [1, 2, 3] == [1, 5, "
         "3]\nfirst difference at index 1"},
        {message_of([&] { TEST_RUNNER_REQUIRE(std::string("a\nb") == "a\nc"); }),
         "assertion `std::string(\"a\\nb\") == \"a\\nc\"` failed\n  with: \"a\nb\" == "
         "\"a\nc\"\ndiff (-left +right):\n@@ -1,2 +1,2 @@\n a\n-b\n+c"},
        // A plain value: a bool adds nothing to the expression, anything
        // else shows what it held.
        {message_of([&] { TEST_RUNNER_REQUIRE(ready); }), "assertion `ready` failed"},
        {message_of([&] { TEST_RUNNER_REQUIRE(!t.empty() == ready); }),
         "assertion `!t.empty() == ready` failed\n  with: true == false"},
        {message_of([&] { TEST_RUNNER_REQUIRE(none); }),
         "assertion `none` failed\n  with: nullptr"},
        {message_of([&] { TEST_RUNNER_REQUIRE(empty); }), "assertion `empty` failed\n  with: None"},
        // Parentheses make a compound condition one value.
        {message_of([&] { TEST_RUNNER_REQUIRE((t.size() == 3 && ready)); }),
         "assertion `(t.size() == 3 && ready)` failed"},
    });
    // Passing ones evaluate their operands once.
    int calls = 0;
    // Each call returns a new number, so a second evaluation would show: the first check holds
    // only if it sees 1, and the total after both must be 2. The second check also shows that a
    // nonzero int passes as a condition.
    const auto next = [&calls] { return ++calls; };
    TEST_RUNNER_REQUIRE(next() == 1);
    TEST_RUNNER_REQUIRE(next());
    assert_eq(calls, 2);
    // This form yields the outcome as a bool, so a caller can branch on it.
    assert_eq(TEST_RUNNER_CHECK(t.size() == 3), true);
}

TEST_RUNNER_TEST(require_is_reported_at_the_macro) {
    const int line = __LINE__ + 2;
    try {
        TEST_RUNNER_REQUIRE(1 > 2);
    } catch (const AssertionFailure& failure) {
        assert_eq(failure.position().line, static_cast<std::uint_least32_t>(line));
        // Leaves before the fail at the end, which is reached only when the requirement threw
        // nothing.
        return;
    }
    test_runner::fail("the requirement did not fail");
}

TEST_RUNNER_TEST(ordering_checks_show_both_sides) {
    using test_runner::assert_ge;
    using test_runner::assert_gt;
    using test_runner::assert_le;
    using test_runner::assert_lt;
    // The inclusive forms are given equal operands here and the strict one gets 2 and 2 among the
    // failures below, which pins down which side of the boundary each form accepts.
    assert_lt(1, 2);
    assert_le(2, 2);
    assert_gt(std::string("b"), std::string("a"));
    assert_ge(2.5, 2.5);
    check_messages({
        {message_of([] { assert_lt(2, 2); }),
         "assertion `left < right` failed\n  left: 2\n right: 2"},
        {message_of([] { assert_le(3, 2); }),
         "assertion `left <= right` failed\n  left: 3\n right: 2"},
        {message_of([] { assert_gt(std::string("a"), "b"); }),
         "assertion `left > right` failed\n  left: \"a\"\n right: \"b\""},
        {message_of([] { assert_ge(0.1, 0.30000000000000004); }),
         "assertion `left >= right` failed\n  left: 0.1\n right: 0.30000000000000004"},
    });
}

// Integers of mixed signedness compare as the numbers they hold: the
// language would turn -1 into the largest unsigned value.
TEST_RUNNER_TEST(mixed_signedness_compares_by_value) {
    using test_runner::assert_eq;
    using test_runner::assert_ge;
    using test_runner::assert_lt;
    using test_runner::assert_ne;
    const std::vector<int> v{1, 2};
    assert_eq(v.size(), 2);
    // With the built-in operator -1 would convert to 4294967295 and the two would be equal, so
    // this passes only when compared by value.
    assert_ne(-1, UINT_MAX);
    assert_lt(-1, 0U);
    // Guards the opposite conversion: the largest 64-bit unsigned value read as signed would be -1
    // and fall below the right side.
    assert_ge(std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max());
    TEST_RUNNER_REQUIRE(v.size() == 2);
    // The macro has to follow the same rule as the functions. The built-in comparison would turn
    // -1 into the largest size and make this false.
    TEST_RUNNER_REQUIRE(-1 < v.size());
    check_messages({
        {message_of([] { assert_eq(-1, UINT_MAX); }),
         "assertion `left == right` failed\n  left: -1\n right: 4294967295"},
        {message_of([] { assert_lt(0U, -1); }),
         "assertion `left < right` failed\n  left: 0\n right: -1"},
        {message_of([&] { TEST_RUNNER_REQUIRE(v.size() < -1); }),
         "assertion `v.size() < -1` failed\n  with: 2 < -1"},
    });
}

TEST_RUNNER_TEST(relative_tolerance_scales_with_the_values) {
    using test_runner::assert_near;
    using test_runner::relative;
    const double inf = std::numeric_limits<double>::infinity();
    // The tolerance is the factor times the larger magnitude: 1e-9 * 1000000001 is just over 1,
    // enough for a difference of 1.
    assert_near(1e9, 1e9 + 1, relative(1e-9));
    // Magnitudes are taken before scaling, giving 0.01 * 100.5 = 1.005 against a difference of
    // 0.5. Without that the tolerance would be negative and nothing could pass.
    assert_near(-100.0, -100.5, relative(0.01));
    // Difference and tolerance are both 0, so the comparison must include equality.
    assert_near(0.0, 0.0, relative(0));
    // Infinity minus infinity is NaN, which is not less than or equal to anything, so equal
    // infinities need to be accepted apart from the formula.
    assert_near(inf, inf, relative(1e-9));
    assert_near(1000, 1001, relative(0.001));
    // NaN is near nothing, itself included, even with a factor of 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    check_messages({
        {message_of([] { assert_near(100.0, 101.0, relative(0.001)); }),
         "assertion `|left - right| <= relative * max(|left|, |right|)` failed\n      left: "
         "100\n     right: 101\n  relative: 0.001\n tolerance: 0.101\ndifference: 1"},
        // Near zero a relative tolerance allows next to nothing.
        {message_of([] { assert_near(0.0, 1e-300, relative(0.5)); }),
         "assertion `|left - right| <= relative * max(|left|, |right|)` failed\n      left: "
         "0\n     right: 1e-300\n  relative: 0.5\n tolerance: 5e-301\ndifference: 1e-300"},
        {message_of([&] { assert_near(nan, nan, relative(1)); }),
         "assertion `|left - right| <= relative * max(|left|, |right|)` failed\n      left: "
         "nan\n     right: nan\n  relative: 1\n tolerance: nan\ndifference: nan"},
    });
}

// Has no std::exception base and so no what() text: the message can give just the type, spelled
// with its anonymous namespace.
struct NotStandard {};

TEST_RUNNER_TEST(no_throw_names_what_escaped) {
    using test_runner::assert_no_throw;
    assert_no_throw([] {});
    check_messages({
        {message_of([] { assert_no_throw([] { throw std::out_of_range("index 4"); }); }),
         "expected no exception, but an exception of type `std::out_of_range` was thrown: "
         "\"index 4\""},
        {message_of([] { assert_no_throw([] { throw 7; }); }),
         "expected no exception, but an exception of type `int` was thrown"},
        {message_of([] { assert_no_throw([] { throw NotStandard{}; }); }),
         "expected no exception, but an exception of type `(anonymous namespace)::NotStandard` "
         "was thrown"},
        // A failed assertion inside keeps its own message.
        {message_of([] { assert_no_throw([] { test_runner::fail("inner"); }); }), "inner"},
    });
}

TEST_RUNNER_TEST(characters_and_control_bytes_are_shown_escaped) {
    // Single characters escape the single quote, while texts leave double quotes and backslashes
    // as they are. A lone byte 0xe9 is escaped without sign extension, but the two UTF-8 bytes of
    // an accented letter in a text stay readable. The explicit length 5 keeps the NUL and the
    // character after it in the string.
    check_messages({
        {display_of('a'), "'a'"},
        {display_of(' '), "' '"},
        {display_of('\''), "'\\''"},
        {display_of('"'), "'\"'"},
        {display_of('\n'), "'\\n'"},
        {display_of('\t'), "'\\t'"},
        {display_of('\0'), "'\\x00'"},
        {display_of('\x7f'), "'\\x7f'"},
        {display_of(static_cast<char>(0xe9)), "'\\xe9'"},
        {display_of(std::vector<char>{'o', 'k'}), "['o', 'k']"},
        // Bytes as numbers stay numbers.
        {display_of(static_cast<signed char>(65)), "65"},
        {display_of(static_cast<unsigned char>(200)), "200"},
        {display_of(std::uint8_t{7}), "7"},
        // Texts: line ends kept, so a multi-line text still reads as lines.
        {display_of("tab\there"), "\"tab\\there\""},
        {display_of("crlf\r\n"), "\"crlf\\r\n\""},
        {display_of(std::string("nul\0!", 5)), "\"nul\\x00!\""},
        {display_of("\x1b[31mred"), "\"\\x1b[31mred\""},
        {display_of("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
        {display_of("quote \" and \\"), "\"quote \" and \\\""},
    });
    // Assertion messages must use the same escaping as display_of; unescaped, the tab in the
    // second case could pass for the space it is compared with.
    check_messages({
        {message_of([] { assert_eq('a', 'b'); }),
         "assertion `left == right` failed\n  left: 'a'\n right: 'b'"},
        {message_of([] { assert_eq(std::string("a\tb"), "a b"); }),
         "assertion `left == right` failed\n  left: \"a\\tb\"\n right: \"a b\""},
    });
}

TEST_RUNNER_TEST(captures_and_notes_join_the_next_failure) {
    const int width = 3;
    const std::map<std::string, int> sizes{{"a", 1}};
    check_messages({
        {message_of([&] {
             // The comma inside the parentheses of std::max must not split its expression: three
             // arguments give three lines, in the order written.
             TEST_RUNNER_CAPTURE(width, sizes.at("a"), std::max(width, 4));
             assert_eq(width, 4);
         }),
         "assertion `left == right` failed\n  left: 3\n right: 4\nwidth := 3\nsizes.at(\"a\") := "
         "1\nstd::max(width, 4) := 4"},
        // Outermost first, contexts and captures as they were made.
        {message_of([&] {
             TEST_RUNNER_CONTEXT("file ", "a.csv");
             TEST_RUNNER_CAPTURE(width);
             test_runner::fail("bad row");
         }),
         "bad row\ncontext: file a.csv\nwidth := 3"},
        // A note joins the next check that fails right after it.
        {message_of([&] {
             // In the message a note reads exactly like a context, with the same prefix.
             TEST_RUNNER_NOTE("row ", width);
             TEST_RUNNER_REQUIRE(width > 5);
         }),
         "assertion `width > 5` failed\n  with: 3 > 5\ncontext: row 3"},
        // ... and is forgotten by the next failure, or the next expression
        // check that passes.
        {message_of([&] {
             TEST_RUNNER_NOTE("row 1");
             TEST_RUNNER_REQUIRE(width == 3);
             // The passing check above has dropped row 1. These two notes add up rather than
             // replace each other, and both reach the failure in order.
             TEST_RUNNER_NOTE("row 2");
             TEST_RUNNER_NOTE("column 4");
             test_runner::assert_true(false, "first");
         }),
         "assertion failed: first\ncontext: row 2\ncontext: column 4"},
        // A function form that passes leaves it waiting.
        {message_of([&] {
             TEST_RUNNER_NOTE("row 1");
             assert_eq(width, 3);
             test_runner::fail("later");
         }),
         "later\ncontext: row 1"},
        {message_of([&] {
             TEST_RUNNER_NOTE("row 1");
             try {
                 // The note is used up when this failure is raised, even though the failure is
                 // caught and never reported, so the next one carries no context.
                 test_runner::fail("caught");
             } catch (const AssertionFailure&) {
             }
             test_runner::fail("second");
         }),
         "second"},
    });
    // A capture lasts to the end of its scope only.
    { TEST_RUNNER_CAPTURE(width); }
    // Had the capture outlived its block, or a note from the cases above been left over, the
    // message would have further lines after this word.
    assert_eq(message_of([] { test_runner::fail("after"); }), std::string("after"));
}

}  // namespace
