// Every check of the layer, once passing and once failing. The failing
// tests keep their checks on separate lines so each message stands at its
// own position in the reports.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// A remainder of 0 also covers zero and negative even numbers, since -4 % 2 is 0.
bool IsEven(int n) {
    return n % 2 == 0;
}
bool Ascending(int a, int b) {
    return a < b;
}
bool SumIs(int a, int b, int total) {
    return a + b == total;
}
bool AllPositive(int a, int b, int c, int d) {
    return a > 0 && b > 0 && c > 0 && d > 0;
}
// Compares all ten pairs of the five values, so one repeated value anywhere makes it false.
bool Distinct(int a, int b, int c, int d, int e) {
    return a != b && a != c && a != d && a != e && b != c && b != d && b != e && c != d && c != e &&
           d != e;
}

// Has the shape the PRED_FORMAT1 checks call: the argument's source text first, then its value. A
// failing call with b equal to 2 therefore reads "b is even, it is 2".
testing::AssertionResult IsOdd(const char* expression, int n) {
    // Tests for a nonzero remainder, not for 1, because an odd negative number leaves -1: -3 % 2
    // is -1.
    if (n % 2 != 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << expression << " is even, it is " << n;
}

// The PRED_FORMAT2 checks pass both source texts before both values, so the parameters must stay
// in this order. The arguments 3 and a + b + 1, with a sum of 4, give "3 (3) does not divide a + b
// + 1 (4)".
testing::AssertionResult Divides(const char* divisor_text, const char* number_text, int divisor,
                                 int number) {
    // The divisor must not be zero, as the remainder would then be undefined; the callers here
    // pass 3 or 2.
    if (number % divisor == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << divisor_text << " (" << divisor << ") does not divide "
                                       << number_text << " (" << number << ")";
}

// Returns an AssertionResult in place of a bool so that a plain EXPECT_TRUE can show the value in
// its message. Unlike the formatters above, it receives no source text.
testing::AssertionResult IsPositive(int n) {
    if (n > 0) {
        // The text on a success shows only where success is unwanted, as under EXPECT_FALSE.
        return testing::AssertionSuccess() << n << " is positive";
    }
    return testing::AssertionFailure() << n << " is not positive";
}

// Declared to return int although it always throws, so it can stand wherever Returns() does in the
// exception checks.
int Throws() {
    throw std::runtime_error("bad input");
}
int Returns() {
    return 1;
}

}  // namespace

// The EXPECT_ half and the ASSERT_ half use the same operands, so a check added to one half needs
// its twin in the other.
TEST(Checks, AllPass) {
    const std::vector<int> values{1, 2, 3};
    const std::string name = "gizmo";
    EXPECT_EQ(values.size(), 3U);
    EXPECT_NE(values[0], values[1]);
    EXPECT_LT(values[0], values[1]);
    // Equal operands, 2 and 2, cover the inclusive edge of the relation; the GE check below does
    // the same with 3.
    EXPECT_LE(values[1], 2);
    EXPECT_GT(values[2], values[1]);
    EXPECT_GE(values[2], 3);
    EXPECT_TRUE(IsEven(values[1]));
    EXPECT_FALSE(IsEven(values[0]));
    EXPECT_TRUE(IsPositive(values[0]));
    EXPECT_STREQ(name.c_str(), "gizmo");
    EXPECT_STRNE(name.c_str(), "widget");
    EXPECT_STRCASEEQ(name.c_str(), "GIZMO");
    EXPECT_STRCASENE(name.c_str(), "WIDGET");
    EXPECT_FLOAT_EQ(0.1f + 0.2f, 0.3f);
    // In double arithmetic 0.1 + 0.2 is 0.30000000000000004, so an exact comparison would fail;
    // this check accepts up to 4 representable values of distance.
    EXPECT_DOUBLE_EQ(0.1 + 0.2, 0.3);
    // The difference is 0.00159, well inside the tolerance of 0.01.
    EXPECT_NEAR(3.14159, 3.14, 0.01);
    EXPECT_THROW(Throws(), std::runtime_error);
    EXPECT_ANY_THROW(Throws());
    EXPECT_NO_THROW(Returns());
    EXPECT_PRED1(IsEven, 4);
    EXPECT_PRED2(Ascending, 1, 2);
    EXPECT_PRED3(SumIs, 1, 2, 3);
    EXPECT_PRED4(AllPositive, 1, 2, 3, 4);
    EXPECT_PRED5(Distinct, 1, 2, 3, 4, 5);
    EXPECT_PRED_FORMAT1(IsOdd, 3);
    EXPECT_PRED_FORMAT2(Divides, 3, 9);

    // From here on a failure ends the test, so the checks after it would not run.
    ASSERT_EQ(values.size(), 3U);
    ASSERT_NE(values[0], values[1]);
    ASSERT_LT(values[0], values[1]);
    ASSERT_LE(values[1], 2);
    ASSERT_GT(values[2], values[1]);
    ASSERT_GE(values[2], 3);
    ASSERT_TRUE(IsEven(values[1]));
    ASSERT_FALSE(IsEven(values[0]));
    ASSERT_STREQ(name.c_str(), "gizmo");
    ASSERT_STRNE(name.c_str(), "widget");
    ASSERT_STRCASEEQ(name.c_str(), "GIZMO");
    ASSERT_STRCASENE(name.c_str(), "WIDGET");
    ASSERT_FLOAT_EQ(0.1f + 0.2f, 0.3f);
    ASSERT_DOUBLE_EQ(0.1 + 0.2, 0.3);
    ASSERT_NEAR(3.14159, 3.14, 0.01);
    ASSERT_THROW(Throws(), std::runtime_error);
    ASSERT_ANY_THROW(Throws());
    ASSERT_NO_THROW(Returns());
    ASSERT_PRED1(IsEven, 4);
    ASSERT_PRED2(Ascending, 1, 2);
    ASSERT_PRED3(SumIs, 1, 2, 3);
    ASSERT_PRED4(AllPositive, 1, 2, 3, 4);
    ASSERT_PRED5(Distinct, 1, 2, 3, 4, 5);
    ASSERT_PRED_FORMAT1(IsOdd, 3);
    ASSERT_PRED_FORMAT2(Divides, 3, 9);
    // Reached only when no ASSERT_ above has failed; an earlier EXPECT_ failure would not keep it
    // from running.
    SUCCEED() << "every check passed";
}

// Each EXPECT_ failure is recorded and the test goes on to the next.
TEST(Checks, ComparisonsFail) {
    // With 2 as the left operand each comparison below is false, and none depends on the result of
    // another.
    const int count = 2;
    const std::string word = "north";
    EXPECT_EQ(count, 3);
    EXPECT_EQ(word, "south") << "the wind turned";
    EXPECT_NE(count, 2);
    EXPECT_LT(count, 1);
    EXPECT_LE(count, 1);
    EXPECT_GT(count, 5);
    EXPECT_GE(count, 5);
}

// Values GoogleTest prints in its own way.
TEST(Checks, PrintedValuesFail) {
    const std::map<std::string, int> stock{{"apples", 3}};
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_EQ(stock, (std::map<std::string, int>{{"apples", 4}}));
    EXPECT_EQ(std::vector<std::string>{"x"}, std::vector<std::string>{});
    EXPECT_EQ(std::optional<int>(3), std::nullopt);
    EXPECT_EQ('a', 'b');
    const int* missing = nullptr;
    // The pointer is null, so the inequality is what fails here.
    EXPECT_NE(missing, nullptr);
}

TEST(Checks, BooleansFail) {
    const int count = 3;
    // 3 % 2 is 1, so the predicate gives a plain false with no message of its own.
    EXPECT_TRUE(IsEven(count));
    EXPECT_FALSE(count == 3) << "count is " << count;
    // The argument is -3, and the report carries the predicate's own text, "-3 is not positive".
    EXPECT_TRUE(IsPositive(-count));
}

TEST(Checks, StringsFail) {
    const char* city = "Lisbon";
    EXPECT_STREQ(city, "Porto");
    EXPECT_STRNE(city, "Lisbon");
    // The words differ in more than case, so ignoring case does not make them equal; the next
    // check fails for the opposite reason.
    EXPECT_STRCASEEQ(city, "PORTO");
    EXPECT_STRCASENE(city, "LISBON");
    // A null C string counts as different from any non-null one, so this is an ordinary failure
    // and not a crash.
    EXPECT_STREQ(nullptr, city);
    // Texts of several lines come with a diff of their lines.
    EXPECT_EQ(std::string("north\nsouth\neast"), std::string("north\nwest\neast"));
}

TEST(Checks, FloatingPointFails) {
    // Near 1 the floats lie about 0.00000012 apart, which puts these two more than 8,000
    // representable values from each other, far beyond the 4 allowed.
    EXPECT_FLOAT_EQ(1.0f, 1.001f);
    EXPECT_DOUBLE_EQ(0.1 * 3, 0.4);
    EXPECT_NEAR(2.5, 2.0, 0.25);
    // The difference is about 0.0333, over three times the tolerance.
    EXPECT_NEAR(1.0 / 3, 0.3, 0.01);
}

TEST(Checks, ExceptionsFail) {
    EXPECT_THROW(Returns(), std::runtime_error);
    // An exception is thrown, but of the wrong type: std::runtime_error does not derive from
    // std::logic_error. The check above fails because nothing is thrown at all.
    EXPECT_THROW(Throws(), std::logic_error);
    EXPECT_ANY_THROW(Returns());
    EXPECT_NO_THROW(Throws());
}

TEST(Checks, PredicatesFail) {
    const int a = 1;
    const int b = 2;
    EXPECT_PRED1(IsEven, a);
    // The arguments are swapped, so the predicate sees 2 < 1.
    EXPECT_PRED2(Ascending, b, a);
    EXPECT_PRED3(SumIs, a, b, 4);
    EXPECT_PRED4(AllPositive, a, b, 0, 4);
    // Only the first and last arguments are equal, so the failure rests on the a != e comparison.
    EXPECT_PRED5(Distinct, a, b, 3, 4, a);
    EXPECT_PRED_FORMAT1(IsOdd, b);
    EXPECT_PRED_FORMAT2(Divides, 3, a + b + 1);
}

// An ASSERT_ returns from the function it is written in: each lambda stops
// at its failing check, and the test goes on with the next lambda.
TEST(Checks, AssertionsReturnFromTheirFunction) {
    const int count = 2;
    const char* city = "Lisbon";
    // An ASSERT_ leaves through a return without a value, so the enclosing lambda must return
    // void. The ADD_FAILURE after each check is a sentinel: it adds a second failure only if the
    // check let control through.
    [&] {
        ASSERT_EQ(count, 3);
        ADD_FAILURE() << "ASSERT_EQ did not return";
    }();
    [&] {
        ASSERT_NE(count, 2);
        ADD_FAILURE() << "ASSERT_NE did not return";
    }();
    [&] {
        ASSERT_LT(count, 1);
        ADD_FAILURE() << "ASSERT_LT did not return";
    }();
    [&] {
        ASSERT_LE(count, 1);
        ADD_FAILURE() << "ASSERT_LE did not return";
    }();
    [&] {
        ASSERT_GT(count, 5);
        ADD_FAILURE() << "ASSERT_GT did not return";
    }();
    [&] {
        ASSERT_GE(count, 5);
        ADD_FAILURE() << "ASSERT_GE did not return";
    }();
    [&] {
        // The argument is 3, which makes the predicate false.
        ASSERT_TRUE(IsEven(count + 1));
        ADD_FAILURE() << "ASSERT_TRUE did not return";
    }();
    [&] {
        ASSERT_FALSE(IsEven(count));
        ADD_FAILURE() << "ASSERT_FALSE did not return";
    }();
    [&] {
        ASSERT_STREQ(city, "Porto");
        ADD_FAILURE() << "ASSERT_STREQ did not return";
    }();
    [&] {
        ASSERT_STRNE(city, "Lisbon");
        ADD_FAILURE() << "ASSERT_STRNE did not return";
    }();
    [&] {
        ASSERT_STRCASEEQ(city, "PORTO");
        ADD_FAILURE() << "ASSERT_STRCASEEQ did not return";
    }();
    [&] {
        ASSERT_STRCASENE(city, "LISBON");
        ADD_FAILURE() << "ASSERT_STRCASENE did not return";
    }();
    [&] {
        ASSERT_FLOAT_EQ(1.0f, 1.5f);
        ADD_FAILURE() << "ASSERT_FLOAT_EQ did not return";
    }();
    [&] {
        ASSERT_DOUBLE_EQ(1.0, 1.5);
        ADD_FAILURE() << "ASSERT_DOUBLE_EQ did not return";
    }();
    [&] {
        // The difference of 0.5 is twice the tolerance.
        ASSERT_NEAR(1.0, 1.5, 0.25);
        ADD_FAILURE() << "ASSERT_NEAR did not return";
    }();
    [&] {
        ASSERT_THROW(Returns(), std::runtime_error);
        ADD_FAILURE() << "ASSERT_THROW did not return";
    }();
    [&] {
        ASSERT_ANY_THROW(Returns());
        ADD_FAILURE() << "ASSERT_ANY_THROW did not return";
    }();
    [&] {
        // The macro catches the exception itself, so it reaches neither the lambda's caller nor
        // the rest of the test.
        ASSERT_NO_THROW(Throws());
        ADD_FAILURE() << "ASSERT_NO_THROW did not return";
    }();
    [&] {
        ASSERT_PRED1(IsEven, count + 1);
        ADD_FAILURE() << "ASSERT_PRED1 did not return";
    }();
    [&] {
        // The relation is strict, so 2 against 2 fails.
        ASSERT_PRED2(Ascending, count, count);
        ADD_FAILURE() << "ASSERT_PRED2 did not return";
    }();
    [&] {
        // 2 + 2 is 4, not 5.
        ASSERT_PRED3(SumIs, count, count, 5);
        ADD_FAILURE() << "ASSERT_PRED3 did not return";
    }();
    [&] {
        ASSERT_PRED4(AllPositive, count, count, count, -count);
        ADD_FAILURE() << "ASSERT_PRED4 did not return";
    }();
    [&] {
        ASSERT_PRED5(Distinct, count, 1, 3, 4, count);
        ADD_FAILURE() << "ASSERT_PRED5 did not return";
    }();
    [&] {
        ASSERT_PRED_FORMAT1(IsOdd, count);
        ADD_FAILURE() << "ASSERT_PRED_FORMAT1 did not return";
    }();
    [&] {
        // 5 % 2 is 1, so the formatter fails, and the streamed text follows its message.
        ASSERT_PRED_FORMAT2(Divides, count, 5) << "odd five";
        ADD_FAILURE() << "ASSERT_PRED_FORMAT2 did not return";
    }();
}
