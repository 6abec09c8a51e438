#pragma once

// TEST_RUNNER_CHECK and TEST_RUNNER_REQUIRE: a check written as the
// expression it tests, whose failure shows the expression and both sides of
// its comparison as display_of shows them.
//
// The macro puts a Decomposer before the expression: `Decomposer{} <=> a > b`
// parses as `(Decomposer{} <=> a) > b`, because `<=>` binds tighter than the
// relational and equality operators and looser than the arithmetic and
// shift ones. The first step captures `a`, the second compares it with `b`
// and keeps both. (`<=` would do the same but for shifts, and g++ warns
// about `(x <= y) == z`.)

#include <string>
#include <string_view>

#include "test_runner/assert.hpp"
#include "test_runner/call_site.hpp"

namespace test_runner::detail {

// The two sides of a comparison in a check, and whether it held. The sides
// are references to the operands, which live until the end of the check's
// full expression, as long as the Comparison.
template <class L, class R>
struct Comparison {
    const L& left;
    const R& right;
    Relation relation;
    bool held;

    template <class T>
    const Comparison& operator&&(const T&) const {
        static_assert(always_false<T>,
                      "a check takes one comparison: check each side, or wrap `a && b` in "
                      "parentheses");
        return *this;
    }
    template <class T>
    const Comparison& operator||(const T&) const {
        static_assert(always_false<T>,
                      "a check takes one comparison: wrap `a || b` in parentheses");
        return *this;
    }
};

// The left side of a check's expression, or the whole of it when it holds
// no comparison.
template <class L>
struct Operand {
    const L& value;

    template <class R>
    Comparison<L, R> operator==(const R& right) const {
        return {value, right, Relation::eq, holds<Relation::eq>(value, right)};
    }
    template <class R>
    Comparison<L, R> operator!=(const R& right) const {
        return {value, right, Relation::ne, holds<Relation::ne>(value, right)};
    }
    template <class R>
    Comparison<L, R> operator<(const R& right) const {
        return {value, right, Relation::lt, holds<Relation::lt>(value, right)};
    }
    template <class R>
    Comparison<L, R> operator<=(const R& right) const {
        return {value, right, Relation::le, holds<Relation::le>(value, right)};
    }
    template <class R>
    Comparison<L, R> operator>(const R& right) const {
        return {value, right, Relation::gt, holds<Relation::gt>(value, right)};
    }
    template <class R>
    Comparison<L, R> operator>=(const R& right) const {
        return {value, right, Relation::ge, holds<Relation::ge>(value, right)};
    }
    template <class T>
    const Operand& operator&&(const T&) const {
        static_assert(always_false<T>,
                      "a check takes one comparison: check each side, or wrap `a && b` in "
                      "parentheses");
        return *this;
    }
    template <class T>
    const Operand& operator||(const T&) const {
        static_assert(always_false<T>,
                      "a check takes one comparison: wrap `a || b` in parentheses");
        return *this;
    }
};

struct Decomposer {
    template <class L>
    Operand<L> operator<=>(const L& value) const {
        return {value};
    }
};

// "assertion `expression` failed", then "  with: " and `with` when it is not
// empty, then `details`.
[[nodiscard]] std::string check_text(std::string_view expression, const std::string& with,
                                     const std::string& details);

template <class L, class R>
[[gnu::noinline, gnu::cold]] std::string check_message(const Comparison<L, R>& comparison,
                                                       std::string_view expression) {
    std::string with = display_of(comparison.left);
    with += ' ';
    with += relation_symbol(comparison.relation);
    with += ' ';
    with += display_of(comparison.right);
    return check_text(expression, with,
                      comparison.relation == Relation::eq
                          ? equality_details(comparison.left, comparison.right)
                          : std::string());
}

// A value that is not a comparison: a bool shows nothing more than the
// expression, anything else (a pointer, an optional) shows what it held.
template <class L>
[[gnu::noinline, gnu::cold]] std::string check_message(const Operand<L>& operand,
                                                       std::string_view expression) {
    if constexpr (std::is_same_v<std::remove_cv_t<L>, bool>) {
        return check_text(expression, {}, {});
    } else {
        return check_text(expression, display_of(operand.value), {});
    }
}

template <class L, class R>
bool held(const Comparison<L, R>& comparison) {
    return comparison.held;
}
template <class L>
bool held(const Operand<L>& operand) {
    return static_cast<bool>(operand.value);
}

// A macro's position is already where the construct stands.
[[nodiscard]] constexpr SourcePosition macro_position(const CallSite& site) {
    return SourcePosition{site.file_name(), site.line(), site.column()};
}

template <class Decomposed>
bool check_that(const Decomposed& decomposed, std::string_view expression, CallSite site) {
    if (!held(decomposed)) {
        record_at(check_message(decomposed, expression), macro_position(site));
        return false;
    }
    forget_notes();
    return true;
}

template <class Decomposed>
void require_that(const Decomposed& decomposed, std::string_view expression, CallSite site) {
    if (!held(decomposed)) {
        fail_at(check_message(decomposed, expression), macro_position(site));
    }
    forget_notes();
}

}  // namespace test_runner::detail

// Checks the expression and, when it does not hold, records a failure that
// shows the expression as written and the values it compared:
// TEST_RUNNER_CHECK(t.size() > 5) fails with "assertion `t.size() > 5`
// failed" and "with: 3 > 5". The test goes on; yields whether it held. One
// comparison (==, !=, <, <=, >, >=) or a plain value: wrap `a && b` in
// parentheses to check it whole. Integers compare by value, as assert_eq
// compares them. Reported at the macro, as TEST_RUNNER_EXPECT.
#define TEST_RUNNER_CHECK(...)                                                             \
    ::test_runner::detail::check_that(::test_runner::detail::Decomposer{} <=> __VA_ARGS__, \
                                      #__VA_ARGS__, ::test_runner::CallSite::current())

// As TEST_RUNNER_CHECK, but a failure ends the test.
#define TEST_RUNNER_REQUIRE(...)                                                             \
    ::test_runner::detail::require_that(::test_runner::detail::Decomposer{} <=> __VA_ARGS__, \
                                        #__VA_ARGS__, ::test_runner::CallSite::current())
