// Assertions: how values display in failure messages, and the messages of
// assert_ne, assert_throws, TEST_RUNNER_ASSERT and TEST_RUNNER_CONTEXT.

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_runner/test_runner.hpp"

namespace shapes {

// Displayed only through its operator<<.
struct Point {
    int x = 0;
    int y = 0;
    // assert_eq needs this to compare two points; being defaulted, it holds only when both
    // coordinates match.
    bool operator==(const Point&) const = default;
};
// Declared in the namespace of Point so that argument-dependent lookup finds it from inside the
// runner's templates, whose header is included before this declaration.
std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

// Has both: its own display wins.
struct Label {
    std::string text;
};
std::string display(const Label& label) {
    return "Label " + label.text;
}
// The text differs from what display() gives, so choosing the wrong overload turns the expected
// "Label x" into "not this".
std::ostream& operator<<(std::ostream& out, const Label&) {
    return out << "not this";
}

// A scoped enum has no implicit conversion to an integer, while Plain below has one; both must
// show as their number, so blue gives 7 and one gives 1.
enum class Colour : short { red = 1, blue = 7 };
enum Plain { zero, one };

}  // namespace shapes

namespace {

using test_runner::assert_eq;
using test_runner::AssertionFailure;
using test_runner::display_of;

// The message of the assertion failure `body` throws.
template <class F>
std::string failure_of(F body) {
    // Only AssertionFailure is caught. Another exception from the body passes through and ends the
    // calling test.
    try {
        body();
    } catch (const AssertionFailure& failure) {
        return failure.message();
    }
    // Kept outside the try: fail() throws an AssertionFailure too, and inside it would be caught
    // and its text returned as if the body had failed.
    test_runner::fail("the assertion did not fail");
}

TEST_RUNNER_TEST(built_in_display_forms) {
    const int value = 5;
    // Every row is built before the first comparison, so a display_of that throws ends the test
    // with no row checked.
    const struct {
        std::string shown;
        std::string expected;
    } cases[] = {
        {display_of(shapes::Colour::blue), "7"},
        {display_of(shapes::one), "1"},
        {display_of(0.1), "0.1"},
        {display_of(0.1f), "0.1"},
        {display_of(1e100), "1e+100"},
        {display_of(-0.0), "-0"},
        {display_of(std::numeric_limits<double>::infinity()), "inf"},
        {display_of(std::optional<int>(3)), "Some(3)"},
        {display_of(std::optional<int>()), "None"},
        {display_of(std::optional<std::string>("c-alice")), "Some(\"c-alice\")"},
        {display_of(std::vector<int>{1, 2, 3}), "[1, 2, 3]"},
        {display_of(std::array<std::optional<double>, 2>{0.5, std::nullopt}), "[Some(0.5), None]"},
        {display_of(std::vector<std::string>{}), "[]"},
        {display_of(static_cast<const int*>(nullptr)), "nullptr"},
        {display_of(nullptr), "nullptr"},
        {display_of(static_cast<const char*>(nullptr)), "nullptr"},
        {display_of(shapes::Point{1, 2}), "(1, 2)"},
        {display_of(shapes::Label{"x"}), "Label x"},
        {display_of(std::vector<shapes::Point>{{0, 1}}), "[(0, 1)]"},
        {display_of("text"), "\"text\""},
        {display_of(true), "true"},
        {display_of(-12L), "-12"},
    };
    for (const auto& c : cases) {
        assert_eq(c.shown, c.expected);
    }
    // An address changes from run to run, so it has no row in the table and is parsed back into a
    // number instead.
    const std::string pointer = display_of(&value);
    // The assertion below quotes only its source text; this line adds the pointer text that was
    // actually produced.
    TEST_RUNNER_CONTEXT("pointer shown as ", pointer);
    // The prefix test must come first: it guarantees two characters, without which substr(2) could
    // throw std::out_of_range.
    TEST_RUNNER_ASSERT(pointer.starts_with("0x") && std::stoull(pointer.substr(2), nullptr, 16) ==
                                                        reinterpret_cast<std::uintptr_t>(&value));
}

TEST_RUNNER_TEST(assert_eq_shows_both_sides_through_the_users_operator) {
    assert_eq(failure_of([] {
                  // This inner assertion is meant to fail; failure_of catches it, and the outer
                  // assert_eq then compares its message.
                  assert_eq(shapes::Point{1, 2}, shapes::Point{3, 4});
              }),
              std::string("assertion `left == right` failed\n  left: (1, 2)\n right: (3, 4)"));
    // The forms the project's own tests rely on stay as they were.
    assert_eq(failure_of([] {
                  assert_eq(std::optional<std::string>(), std::optional<std::string>("c-alice"));
              }),
              std::string("assertion `left == right` failed\n  left: None\n right: "
                          "Some(\"c-alice\")"));
    // In double arithmetic the sum is 0.30000000000000004. Rounded to fewer digits, both sides
    // would read 0.3 and the message would hide the difference.
    assert_eq(failure_of([] { assert_eq(0.1 + 0.2, 0.3); }),
              std::string("assertion `left == right` failed\n  left: 0.30000000000000004\n "
                          "right: 0.3"));
}

TEST_RUNNER_TEST(assert_ne_fails_on_equal_values) {
    test_runner::assert_ne(1, 2);
    assert_eq(failure_of([] { test_runner::assert_ne(shapes::Colour::red, shapes::Colour::red); }),
              std::string("assertion `left != right` failed\n  left: 1\n right: 1"));
}

TEST_RUNNER_TEST(assert_throws_checks_type_and_text) {
    using test_runner::assert_throws;
    assert_throws<std::runtime_error>([] { throw std::runtime_error("big boom"); });
    // std::out_of_range derives from std::exception, so a base type is accepted, and "ran" need
    // only occur somewhere within "range".
    assert_throws<std::exception>([] { throw std::out_of_range("range"); }, "ran");
    // An int has no what(), so only its type can be checked.
    assert_throws<int>([] { throw 3; });
    const struct {
        std::string message;
        std::string expected;
    } cases[] = {
        {failure_of([] { assert_throws<std::runtime_error>([] {}); }),
         "expected an exception of type `std::runtime_error`, but none was thrown"},
        {failure_of([] {
             // std::runtime_error and std::invalid_argument are on separate branches under
             // std::exception, so neither matches the other.
             assert_throws<std::invalid_argument>([] { throw std::runtime_error("boom"); });
         }),
         "expected an exception of type `std::invalid_argument`, but an exception of type "
         "`std::runtime_error` was thrown: \"boom\""},
        {failure_of([] { assert_throws<std::runtime_error>([] { throw 1; }); }),
         "expected an exception of type `std::runtime_error`, but an exception of type `int` "
         "was thrown"},
        {failure_of([] {
             // Here the type matches, so the check goes on to the text, and "boom" does not
             // contain "bang".
             assert_throws<std::runtime_error>([] { throw std::runtime_error("boom"); }, "bang");
         }),
         "the exception's message does not contain the expected text\n  message: \"boom\"\n "
         "expected: \"bang\""},
        // A failed assertion inside keeps its own message, even where the
        // expected type would match it.
        {failure_of([] { assert_throws<std::exception>([] { assert_eq(1, 2); }); }),
         "assertion `left == right` failed\n  left: 1\n right: 2"},
    };
    for (const auto& c : cases) {
        assert_eq(c.message, c.expected);
    }
}

TEST_RUNNER_TEST(condition_macro_quotes_the_condition) {
    const std::vector<int> items{1, 2};
    // With two items the size test is already false and items[0] is not read, yet the message
    // quotes both halves of the condition.
    assert_eq(failure_of([&] { TEST_RUNNER_ASSERT(items.size() == 3 && items[0] == 1); }),
              std::string("assertion failed: items.size() == 3 && items[0] == 1"));
}

TEST_RUNNER_TEST(context_lines_follow_the_message_while_in_scope) {
    const std::string inner = failure_of([] {
        // Case 0 passes and its context ends with the iteration. Case 1 fails, so the message
        // names case 1 alone and case 2 is not reached.
        for (int i = 0; i < 3; ++i) {
            TEST_RUNNER_CONTEXT("case ", i, " of ", std::string("table"));
            // It needs a name: an unnamed temporary would be destroyed at the end of this
            // statement, before the assertion runs.
            const test_runner::Context detail("colour ", shapes::Colour::blue);
            // The throw destroys both contexts before failure_of reads the message, so their lines
            // must be in it by then.
            assert_eq(i, 0);
        }
    });
    // Context lines come outermost first, with strings unquoted, unlike in display_of.
    assert_eq(inner, std::string("assertion `left == right` failed\n  left: 1\n right: 0\n"
                                 "context: case 1 of table\ncontext: colour 7"));
    // Out of scope, the context is gone.
    assert_eq(failure_of([] { test_runner::fail("plain"); }), std::string("plain"));
}

}  // namespace
