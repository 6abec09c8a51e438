#pragma once

#include <concepts>
#include <cstddef>
#include <exception>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "test_runner/call_site.hpp"

namespace test_runner {

// Thrown by a failed assertion; ends the test body. The runner catches it on
// the test's worker thread and reports the message at the position.
class AssertionFailure : public std::exception {
  public:
    AssertionFailure(std::string message, SourcePosition position)
        : message_(std::move(message)), position_(position) {}
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
    [[nodiscard]] const std::string& message() const noexcept { return message_; }
    [[nodiscard]] const SourcePosition& position() const noexcept { return position_; }

  private:
    std::string message_;
    SourcePosition position_;
};

// Thrown by skip(). Not a std::exception, so that a test's own
// `catch (const std::exception&)` does not stop it.
struct TestSkipped {
    std::string reason;
};

// A tolerance relative to the compared values, for assert_near and
// expect_near: `relative(1e-9)` allows a difference of 1e-9 times the larger
// magnitude of the two.
struct Relative {
    double fraction = 0;
};
[[nodiscard]] constexpr Relative relative(double fraction) noexcept {
    return Relative{fraction};
}

// Display forms of compared values, as failure messages show them.
[[nodiscard]] std::string display(std::string_view text);
[[nodiscard]] std::string display(const std::string& text);
[[nodiscard]] std::string display(const char* text);
[[nodiscard]] std::string display(const std::optional<std::string>& value);
[[nodiscard]] std::string display(const std::vector<std::string>& values);
[[nodiscard]] std::string display(bool value);
// A character in single quotes, 'a'; control and non-ASCII bytes escaped.
[[nodiscard]] std::string display(char value);
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) [[nodiscard]] std::string
    display(T value) {
    return std::to_string(value);
}

namespace detail {

[[nodiscard]] std::string display_floating(float value);
[[nodiscard]] std::string display_floating(double value);
[[nodiscard]] std::string display_floating(long double value);
[[nodiscard]] std::string display_pointer(const volatile void* pointer);
[[nodiscard]] std::string display_streamed(void (*write)(std::ostream&, const void*),
                                           const void* value);

template <class>
inline constexpr bool always_false = false;

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

namespace adl {
// Hides test_runner::display, so that only argument-dependent lookup finds a
// candidate: the user's own overload next to their type.
void display() = delete;
template <class T>
concept has_display = requires(const T& value) {
    { display(value) } -> std::convertible_to<std::string>;
};
template <class T>
std::string call_display(const T& value) {
    return display(value);
}
}  // namespace adl

template <class T>
concept streamable = requires(std::ostream& out, const T& value) {
    out << value;
};

template <class T>
concept iterable = requires(const T& value) {
    value.begin() != value.end();
};

template <class T>
inline constexpr bool is_pair = false;
template <class A, class B>
inline constexpr bool is_pair<std::pair<A, B>> = true;
template <class T>
inline constexpr bool is_tuple = false;
template <class... Ts>
inline constexpr bool is_tuple<std::tuple<Ts...>> = true;
template <class T>
inline constexpr bool is_variant = false;
template <class... Ts>
inline constexpr bool is_variant<std::variant<Ts...>> = true;

// Maps: keyed with a mapped value, shown in braces.
template <class T>
concept map_like = iterable<T> && requires {
    typename T::key_type;
    typename T::mapped_type;
};

// The name of T as the compiler spells it, for messages.
template <class T>
constexpr std::string_view type_name() {
#if defined(__clang__) || defined(__GNUC__)
    const std::string_view signature = __PRETTY_FUNCTION__;
    const std::size_t start = signature.find("T = ");
    if (start != std::string_view::npos) {
        const std::size_t end = signature.find_first_of(";]", start);
        return signature.substr(start + 4, end - start - 4);
    }
#endif
    return "the expected type";
}

// "<name: N bytes: xx xx ...>": the first bytes of an object with no
// display of its own.
[[nodiscard]] std::string display_bytes(std::string_view type, const void* object,
                                        std::size_t size);

}  // namespace detail

// How `value` shows in a failure message. In order of preference:
// - strings quoted (tabs, carriage returns and other control bytes escaped
//   as \t, \r, \x1b; line ends kept, so a multi-line text shows as lines),
//   a char in single quotes ('a'), booleans as true/false, other integers
//   in decimal (signed and unsigned char included), floating point in the
//   shortest form that reads back to the same value, pointers as 0x
//   followed by hexadecimal digits or nullptr;
// - the type's own `std::string display(const T&)`, found next to the type
//   by argument-dependent lookup;
// - the type's `operator<<` on a std::ostream;
// - enumerations as their underlying integer;
// - std::optional as Some(value) or None, pairs and tuples as (a, b, ...),
//   a variant as the value it holds, std::monostate as monostate, maps as
//   {key: value, ...} in iteration order, anything else iterable (sets
//   included, as they always were) as [first, second, ...].
// Any other type shows as <name: N bytes: xx xx ...>, its name and its first
// bytes: a passing comparison of such a type still compiles, and a failing
// one still tells something.
template <class T>
[[nodiscard]] std::string display_of(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return display(value);
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return "nullptr";
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        // A null C string has no text to show.
        return value != nullptr ? display(std::string_view(value)) : "nullptr";
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        return display(std::string_view(value));
    } else if constexpr (std::is_integral_v<U>) {
        return display(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        return detail::display_floating(value);
    } else if constexpr (std::is_pointer_v<U> && std::is_object_v<std::remove_pointer_t<U>>) {
        return detail::display_pointer(value);
    } else if constexpr (detail::adl::has_display<U>) {
        return detail::adl::call_display(value);
    } else if constexpr (detail::streamable<U>) {
        return detail::display_streamed(
            [](std::ostream& out, const void* v) { out << *static_cast<const U*>(v); }, &value);
    } else if constexpr (std::is_enum_v<U>) {
        return display(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (detail::is_optional<U>) {
        return value ? "Some(" + display_of(*value) + ")" : "None";
    } else if constexpr (detail::is_pair<U>) {
        return "(" + display_of(value.first) + ", " + display_of(value.second) + ")";
    } else if constexpr (detail::is_tuple<U>) {
        return std::apply(
            [](const auto&... element) {
                std::string out = "(";
                bool first = true;
                ((out += (first ? "" : ", ") + display_of(element), first = false), ...);
                return out + ")";
            },
            value);
    } else if constexpr (std::is_same_v<U, std::monostate>) {
        return "monostate";
    } else if constexpr (detail::is_variant<U>) {
        if (value.valueless_by_exception()) {
            return "valueless";
        }
        return std::visit([](const auto& held) { return display_of(held); }, value);
    } else if constexpr (detail::map_like<U>) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, mapped] : value) {
            out += first ? "" : ", ";
            out += display_of(key) + ": " + display_of(mapped);
            first = false;
        }
        return out + "}";
    } else if constexpr (detail::iterable<U>) {
        std::string out = "[";
        bool first = true;
        for (const auto& element : value) {
            out += first ? "" : ", ";
            out += display_of(element);
            first = false;
        }
        return out + "]";
    } else {
        return detail::display_bytes(detail::type_name<U>(), std::addressof(value), sizeof(U));
    }
}

namespace detail {
// The parts joined into one text: strings as they are, other values as
// display_of shows them.
template <class... Parts>
std::string joined(const Parts&... parts) {
    std::string text;
    const auto append = [&text](const auto& part) {
        if constexpr (std::is_convertible_v<decltype(part), std::string_view>) {
            text += std::string_view(part);
        } else {
            text += display_of(part);
        }
    };
    (append(parts), ...);
    return text;
}

// "name := value" lines of a capture, one for each value; `names` is the
// capture's arguments as written, split at its top-level commas.
[[nodiscard]] std::string capture_text(std::string_view names,
                                       const std::vector<std::string>& values);

struct CaptureNames {
    const char* text;
};
}  // namespace detail

// Context for failure messages: while a Context lives, every failed assertion
// on its thread ends its message with a line "context: " and the Context's
// text, outermost Context first. Parts that are strings are taken as they
// are; other values are shown as display_of shows them.
class Context {
  public:
    template <class... Parts>
    explicit Context(const Parts&... parts) : text_(detail::joined(parts...)), outer_(push()) {}
    // A capture: one "name := value" line for each value, in place of the
    // "context: " line.
    template <class... Values>
    explicit Context(detail::CaptureNames names, const Values&... values)
        : text_(detail::capture_text(names.text, {display_of(values)...})),
          outer_(push()),
          captured_(true) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    [[nodiscard]] const std::string& text() const noexcept { return text_; }
    [[nodiscard]] const Context* outer() const noexcept { return outer_; }
    // Whether the text is a capture's lines, shown without "context: ".
    [[nodiscard]] bool captured() const noexcept { return captured_; }
    // The innermost live Context of this thread, or null: for a layer that
    // shows the contexts of a failure its own way.
    [[nodiscard]] static const Context* innermost() noexcept;

  private:
    const Context* push() noexcept;
    std::string text_;
    const Context* outer_;
    bool captured_ = false;
};

namespace detail {
// Notes (TEST_RUNNER_NOTE) wait on their thread for the next failure, which
// shows them and forgets them. A passing check written as an expression
// (TEST_RUNNER_CHECK, TEST_RUNNER_REQUIRE, TEST_RUNNER_ASSERT,
// TEST_RUNNER_EXPECT) forgets them too; the function forms (assert_eq and
// the rest) do nothing when they pass, not even that: any work on their
// passing path costs compile time in every test that calls them.
void add_note(std::string note);
void forget_notes() noexcept;
}  // namespace detail

namespace detail {
[[noreturn]] void fail_equality(std::string left, std::string right, SourcePosition position);
[[noreturn]] void fail_inequality(std::string left, std::string right, SourcePosition position);
[[noreturn]] void fail_bounds(std::size_t length, std::size_t index, SourcePosition position);
// Ends the test with `message` and the live contexts.
[[noreturn]] void fail_at(std::string message, SourcePosition position);
// Records `message` and the live contexts as a failed check; the test goes on.
void record_at(std::string message, SourcePosition position);
void assert_condition(bool condition, const char* condition_text, CallSite site);
bool expect_condition(bool condition, const char* condition_text, CallSite site);

// The messages, without contexts. `details` follows the left/right block.
[[nodiscard]] std::string equality_text(const std::string& left, const std::string& right,
                                        const std::string& details);
[[nodiscard]] std::string inequality_text(const std::string& left, const std::string& right);
[[nodiscard]] std::string near_text(const std::string& left, const std::string& right,
                                    const std::string& tolerance, const std::string& difference);
[[nodiscard]] std::string near_relative_text(const std::string& left, const std::string& right,
                                             double fraction, const std::string& tolerance,
                                             const std::string& difference);
[[nodiscard]] std::string float_eq_text(const std::string& left, const std::string& right,
                                        const std::string& difference);

// A line diff of two texts when either has more than one line, else nothing.
[[nodiscard]] std::string text_diff(std::string_view left, std::string_view right);
// The line naming the first differing index of two sequences.
[[nodiscard]] std::string first_difference(std::size_t index);

template <class T>
std::optional<std::string_view> as_text(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        return std::string_view(value);
    } else {
        return std::nullopt;
    }
}

template <class T>
concept text_like = std::is_convertible_v < const std::remove_cvref_t<T>
&, std::string_view > || std::is_same_v<std::remove_cvref_t<T>, const char*> ||
       std::is_same_v<std::remove_cvref_t<T>, char*>;

// What an equality failure shows after the left/right block: a line diff of
// multi-line texts, the first differing index of sequences of one length.
template <class L, class R>
std::string equality_details(const L& left, const R& right) {
    if constexpr (text_like<L> && text_like<R>) {
        const std::optional<std::string_view> l = as_text(left);
        const std::optional<std::string_view> r = as_text(right);
        return l && r ? text_diff(*l, *r) : std::string();
    } else if constexpr (iterable<L> && iterable<R> && !map_like<L> && !map_like<R> && requires {
                             left.size() == right.size();
                             *left.begin() == *right.begin();
                         }) {
        if (left.size() != right.size()) {
            return {};
        }
        std::size_t index = 0;
        auto r = right.begin();
        for (auto l = left.begin(); l != left.end(); ++l, ++r, ++index) {
            if (!(*l == *r)) {
                return first_difference(index);
            }
        }
        return {};
    } else {
        return {};
    }
}

template <class L, class R>
std::string equality_message(const L& left, const R& right) {
    return equality_text(display_of(left), display_of(right), equality_details(left, right));
}

std::string exception_text_mismatch(std::string_view message, std::string_view expected);

// The failure paths of the comparisons, kept out of line: a test calls an
// assertion many times, and building the display forms at every call site
// would cost compile time and code for a path that runs at most once.
template <class L, class R>
[[noreturn, gnu::noinline, gnu::cold]] void equality_failed(const L& left, const R& right,
                                                            CallSite site) {
    fail_at(equality_message(left, right), position_of_call(site, sizeof("assert_eq") - 1));
}
template <class L, class R>
[[noreturn, gnu::noinline, gnu::cold]] void inequality_failed(const L& left, const R& right,
                                                              CallSite site) {
    fail_inequality(display_of(left), display_of(right),
                    position_of_call(site, sizeof("assert_ne") - 1));
}
template <class L, class R>
[[gnu::noinline, gnu::cold]] void equality_recorded(const L& left, const R& right, CallSite site) {
    record_at(equality_message(left, right), position_of_call(site, sizeof("expect_eq") - 1));
}
template <class L, class R>
[[gnu::noinline, gnu::cold]] void inequality_recorded(const L& left, const R& right,
                                                      CallSite site) {
    record_at(inequality_text(display_of(left), display_of(right)),
              position_of_call(site, sizeof("expect_ne") - 1));
}

// The floating-point arithmetic of the tolerance checks, out of line: with
// it here this header would include <cmath>, an eighth of the compile time
// of a small test file.
// |left - right|.
[[nodiscard]] float abs_difference(float left, float right);
[[nodiscard]] double abs_difference(double left, double right);
[[nodiscard]] long double abs_difference(long double left, long double right);
// The larger of |left| and |right| (the other when one is NaN).
[[nodiscard]] float larger_magnitude(float left, float right);
[[nodiscard]] double larger_magnitude(double left, double right);
[[nodiscard]] long double larger_magnitude(long double left, long double right);
// Whether `right` is at most `ulps` representable values away from `left`.
[[nodiscard]] bool within_ulps(float left, float right, int ulps);
[[nodiscard]] bool within_ulps(double left, double right, int ulps);
[[nodiscard]] bool within_ulps(long double left, long double right, int ulps);

// The type two values are compared in by the tolerance checks: floating
// point, so the difference of two integers neither wraps nor truncates.
template <class... Ts>
using near_type = std::conditional_t<std::is_floating_point_v<std::common_type_t<Ts...>>,
                                     std::common_type_t<Ts...>, double>;

// Empty when `|left - right| <= tolerance`, else the failure message.
template <class L, class R, class T>
std::optional<std::string> near_failure(const L& left, const R& right, const T& tolerance) {
    using C = near_type<L, R, T>;
    const C difference = abs_difference(static_cast<C>(left), static_cast<C>(right));
    if (difference <= static_cast<C>(tolerance)) {
        return std::nullopt;
    }
    return near_text(display_of(left), display_of(right), display_of(tolerance),
                     display_floating(difference));
}

// Empty when `|left - right| <= fraction * max(|left|, |right|)`, else the
// failure message.
template <class L, class R>
std::optional<std::string> near_relative_failure(const L& left, const R& right,
                                                 Relative tolerance) {
    using C = near_type<L, R, double>;
    const C l = static_cast<C>(left);
    const C r = static_cast<C>(right);
    const C difference = abs_difference(l, r);
    const C allowed = static_cast<C>(tolerance.fraction) * larger_magnitude(l, r);
    if (l == r || difference <= allowed) {
        return std::nullopt;
    }
    return near_relative_text(display_of(left), display_of(right), tolerance.fraction,
                              display_floating(allowed), display_floating(difference));
}

inline constexpr int float_eq_ulps = 4;

template <class L, class R>
std::optional<std::string> float_eq_failure(L left, R right) {
    using C = std::common_type_t<L, R>;
    if (within_ulps(static_cast<C>(left), static_cast<C>(right), float_eq_ulps)) {
        return std::nullopt;
    }
    return float_eq_text(
        display_of(left), display_of(right),
        display_floating(abs_difference(static_cast<C>(left), static_cast<C>(right))));
}

// The relations the comparison checks test.
enum class Relation : unsigned char { eq, ne, lt, le, gt, ge };

// "==", "<", ...
[[nodiscard]] std::string_view relation_symbol(Relation relation) noexcept;

// Integers that the std::cmp_ functions compare by value: a signed and an
// unsigned one compare as the numbers they hold, the way the test means
// them, with no sign-compare warning. bool and the character types compare
// as the language compares them.
template <class T>
concept value_integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

template <Relation Op, class L, class R>
constexpr bool holds(const L& left, const R& right) {
    // Only a signed and an unsigned integer need the std::cmp_ functions;
    // the others are spared their instantiation.
    if constexpr (value_integer<L> && value_integer<R> &&
                  std::is_signed_v<L> != std::is_signed_v<R>) {
        if constexpr (Op == Relation::eq) {
            return std::cmp_equal(left, right);
        } else if constexpr (Op == Relation::ne) {
            return std::cmp_not_equal(left, right);
        } else if constexpr (Op == Relation::lt) {
            return std::cmp_less(left, right);
        } else if constexpr (Op == Relation::le) {
            return std::cmp_less_equal(left, right);
        } else if constexpr (Op == Relation::gt) {
            return std::cmp_greater(left, right);
        } else {
            return std::cmp_greater_equal(left, right);
        }
    } else if constexpr (Op == Relation::eq) {
        return static_cast<bool>(left == right);
    } else if constexpr (Op == Relation::ne) {
        return static_cast<bool>(left != right);
    } else if constexpr (Op == Relation::lt) {
        return static_cast<bool>(left < right);
    } else if constexpr (Op == Relation::le) {
        return static_cast<bool>(left <= right);
    } else if constexpr (Op == Relation::gt) {
        return static_cast<bool>(left > right);
    } else {
        return static_cast<bool>(left >= right);
    }
}

// "assertion `left < right` failed" and the left/right block.
[[nodiscard]] std::string relation_text(Relation relation, const std::string& left,
                                        const std::string& right);

// The failure paths of assert_lt and its family; every name is as long as
// "assert_lt".
template <class L, class R>
[[noreturn, gnu::noinline, gnu::cold]] void relation_failed(Relation relation, const L& left,
                                                            const R& right, CallSite site) {
    fail_at(relation_text(relation, display_of(left), display_of(right)),
            position_of_call(site, sizeof("assert_lt") - 1));
}
template <class L, class R>
[[gnu::noinline, gnu::cold]] void relation_recorded(Relation relation, const L& left,
                                                    const R& right, CallSite site) {
    record_at(relation_text(relation, display_of(left), display_of(right)),
              position_of_call(site, sizeof("expect_lt") - 1));
}

template <Relation Op, class L, class R>
void assert_relation(const L& left, const R& right, CallSite site) {
    if (!holds<Op>(left, right)) {
        relation_failed(Op, left, right, site);
    }
}
template <Relation Op, class L, class R>
bool expect_relation(const L& left, const R& right, CallSite site) {
    if (!holds<Op>(left, right)) {
        relation_recorded(Op, left, right, site);
        return false;
    }
    return true;
}

// The message of an exception that escaped where none should, read in the
// handler that caught it: its type, and what() when it has one.
[[nodiscard]] std::string escaped_exception_text();
// What was thrown in place of the expected exception, read in the handler
// that caught it: "an exception of type `int` was thrown", with what() when
// it has one.
[[nodiscard]] std::string thrown_instead();

// Empty when calling `callable` throws nothing, else the failure message.
// A failed assertion or a skip inside it keeps going up as it is.
template <class F>
std::optional<std::string> no_throw_failure(F&& callable) {
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
    try {
        std::forward<F>(callable)();
    } catch (const AssertionFailure&) {
        throw;
    } catch (const TestSkipped&) {
        throw;
    } catch (...) {
        return escaped_exception_text();
    }
#else
    // Without exceptions (-fno-exceptions) nothing can escape.
    std::forward<F>(callable)();
#endif
    return std::nullopt;
}
}  // namespace detail

// Fails with "assertion `left == right` failed" and both display forms
// unless `left == right`.
// Integers of mixed signedness compare by value (-1 is not equal to
// 4294967295u), without a sign-compare warning.
template <class L, class R>
void assert_eq(const L& left, const R& right, CallSite site = CallSite::current()) {
    if (!detail::holds<detail::Relation::eq>(left, right)) {
        detail::equality_failed(left, right, site);
    }
}

// Fails with "assertion `left != right` failed" and both display forms
// when `left == right`.
template <class L, class R>
void assert_ne(const L& left, const R& right, CallSite site = CallSite::current()) {
    if (detail::holds<detail::Relation::eq>(left, right)) {
        detail::inequality_failed(left, right, site);
    }
}

// Fail with "assertion `left < right` failed" (and so on) and both display
// forms unless the relation holds; integers compare by value, as assert_eq.
template <class L, class R>
void assert_lt(const L& left, const R& right, CallSite site = CallSite::current()) {
    detail::assert_relation<detail::Relation::lt>(left, right, site);
}
template <class L, class R>
void assert_le(const L& left, const R& right, CallSite site = CallSite::current()) {
    detail::assert_relation<detail::Relation::le>(left, right, site);
}
template <class L, class R>
void assert_gt(const L& left, const R& right, CallSite site = CallSite::current()) {
    detail::assert_relation<detail::Relation::gt>(left, right, site);
}
template <class L, class R>
void assert_ge(const L& left, const R& right, CallSite site = CallSite::current()) {
    detail::assert_relation<detail::Relation::ge>(left, right, site);
}

// Checks that keep going: a failed check records the message its assert_
// twin would end the test with, at its own position, and the test goes on.
// When the body ends the test fails once, with every recorded message in
// order; an assertion or exception after failed checks ends it with the
// recorded messages followed by its own. Each returns whether it held.
// Checks record on the test's own thread: a thread the test starts must hand
// its findings back to it.
template <class L, class R>
bool expect_eq(const L& left, const R& right, CallSite site = CallSite::current()) {
    if (!detail::holds<detail::Relation::eq>(left, right)) {
        detail::equality_recorded(left, right, site);
        return false;
    }
    return true;
}

template <class L, class R>
bool expect_ne(const L& left, const R& right, CallSite site = CallSite::current()) {
    if (detail::holds<detail::Relation::eq>(left, right)) {
        detail::inequality_recorded(left, right, site);
        return false;
    }
    return true;
}

template <class L, class R>
bool expect_lt(const L& left, const R& right, CallSite site = CallSite::current()) {
    return detail::expect_relation<detail::Relation::lt>(left, right, site);
}
template <class L, class R>
bool expect_le(const L& left, const R& right, CallSite site = CallSite::current()) {
    return detail::expect_relation<detail::Relation::le>(left, right, site);
}
template <class L, class R>
bool expect_gt(const L& left, const R& right, CallSite site = CallSite::current()) {
    return detail::expect_relation<detail::Relation::gt>(left, right, site);
}
template <class L, class R>
bool expect_ge(const L& left, const R& right, CallSite site = CallSite::current()) {
    return detail::expect_relation<detail::Relation::ge>(left, right, site);
}

// Whether a check of the running test has failed so far.
[[nodiscard]] bool has_failed();

// Fails unless `|left - right| <= tolerance`, showing both values, the
// tolerance and the difference. NaN is never near anything.
template <class L, class R, class T>
requires(std::is_arithmetic_v<L>&& std::is_arithmetic_v<R>&&
             std::is_arithmetic_v<T>) void assert_near(const L& left, const R& right,
                                                       const T& tolerance,
                                                       CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure = detail::near_failure(left, right, tolerance)) {
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_near") - 1));
    }
}

template <class L, class R, class T>
requires(std::is_arithmetic_v<L>&& std::is_arithmetic_v<R>&&
             std::is_arithmetic_v<T>) bool expect_near(const L& left, const R& right,
                                                       const T& tolerance,
                                                       CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure = detail::near_failure(left, right, tolerance)) {
        detail::record_at(std::move(*failure), position_of_call(site, sizeof("expect_near") - 1));
        return false;
    }
    return true;
}

// Fail unless `|left - right| <= fraction * max(|left|, |right|)`, for
// `test_runner::relative(fraction)`: a tolerance that scales with the
// values. Equal values always pass (equal infinities included); NaN never.
template <class L, class R>
requires(std::is_arithmetic_v<L>&& std::is_arithmetic_v<R>) void assert_near(
    const L& left, const R& right, Relative tolerance, CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure =
            detail::near_relative_failure(left, right, tolerance)) {
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_near") - 1));
    }
}

template <class L, class R>
requires(std::is_arithmetic_v<L>&& std::is_arithmetic_v<R>) bool expect_near(
    const L& left, const R& right, Relative tolerance, CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure =
            detail::near_relative_failure(left, right, tolerance)) {
        detail::record_at(std::move(*failure), position_of_call(site, sizeof("expect_near") - 1));
        return false;
    }
    return true;
}

// Fails unless `left` and `right` are at most 4 representable values apart:
// equal but for the rounding of a few operations.
template <std::floating_point L, std::floating_point R>
void assert_float_eq(L left, R right, CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure = detail::float_eq_failure(left, right)) {
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_float_eq") - 1));
    }
}

template <std::floating_point L, std::floating_point R>
bool expect_float_eq(L left, R right, CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure = detail::float_eq_failure(left, right)) {
        detail::record_at(std::move(*failure),
                          position_of_call(site, sizeof("expect_float_eq") - 1));
        return false;
    }
    return true;
}

// Ends the test at once as ignored, with `reason`, reported as a test
// declared ignored with that reason is. After failed checks the test fails.
[[noreturn]] void skip(std::string_view reason = {});

// Fails with "assertion failed: " + `condition_text` unless `condition`
// holds; `condition_text` is the condition as the test source states it.
inline void assert_true(bool condition, std::string_view condition_text,
                        CallSite site = CallSite::current()) {
    if (!condition) {
        detail::fail_at("assertion failed: " + std::string(condition_text),
                        position_of_call(site, sizeof("assert_true") - 1));
    }
}

inline bool expect_true(bool condition, std::string_view condition_text,
                        CallSite site = CallSite::current()) {
    if (!condition) {
        detail::record_at("assertion failed: " + std::string(condition_text),
                          position_of_call(site, sizeof("expect_true") - 1));
        return false;
    }
    return true;
}

// Fails when calling `callable` lets an exception escape, naming its type
// and showing its what() when it has one. A failed assertion or a skip
// inside `callable` keeps its own effect.
template <class F>
void assert_no_throw(F&& callable, CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure = detail::no_throw_failure(std::forward<F>(callable))) {
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_no_throw") - 1));
    }
}

template <class F>
bool expect_no_throw(F&& callable, CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure = detail::no_throw_failure(std::forward<F>(callable))) {
        detail::record_at(std::move(*failure),
                          position_of_call(site, sizeof("expect_no_throw") - 1));
        return false;
    }
    return true;
}

// Reads element `index` of `list`, failing with the out-of-bounds message
// when there is no such element.
template <class T>
const T& at(const std::vector<T>& list, std::size_t index, CallSite site = CallSite::current()) {
    if (index >= list.size()) {
        detail::fail_bounds(list.size(), index, position_of_call(site, sizeof("at") - 1));
    }
    return list[index];
}

// A file compiled without exceptions (-fno-exceptions) cannot hold a try
// block, not even in a template it never uses (clang rejects it), so the
// throw checks exist only where exceptions do.
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
namespace detail {
// Empty when calling `callable` throws an E whose what() holds
// `expected_text`, else the failure message. A failed assertion or a skip
// inside `callable` keeps going up as it is.
template <class E, class F>
std::optional<std::string> throws_failure(F&& callable,
                                          std::optional<std::string_view> expected_text) {
    std::exception_ptr thrown;
    try {
        std::forward<F>(callable)();
    } catch (...) {
        thrown = std::current_exception();
    }
    const std::string expected =
        "expected an exception of type `" + std::string(type_name<E>()) + "`, but ";
    if (!thrown) {
        return expected + "none was thrown";
    }
    if constexpr (!std::is_same_v<E, AssertionFailure> && !std::is_same_v<E, TestSkipped>) {
        try {
            std::rethrow_exception(thrown);
        } catch (const AssertionFailure&) {
            throw;
        } catch (const TestSkipped&) {
            throw;
        } catch (...) {
        }
    }
    try {
        std::rethrow_exception(thrown);
    } catch (const E& e) {
        if constexpr (requires { std::string_view(e.what()); }) {
            if (expected_text) {
                const std::string_view message = e.what();
                if (message.find(*expected_text) == std::string_view::npos) {
                    return exception_text_mismatch(message, *expected_text);
                }
            }
        } else if (expected_text) {
            return "an exception of type `" + std::string(type_name<E>()) +
                   "` has no what() whose text could be checked";
        }
        return std::nullopt;
    } catch (...) {
    }
    try {
        std::rethrow_exception(thrown);
    } catch (...) {
        return expected + thrown_instead();
    }
}
}  // namespace detail

// Fails unless calling `callable` throws an E (or a type derived from it);
// with `expected_text`, the exception's what() must also contain it. Other
// exceptions fail the assertion, except a failed assertion inside
// `callable`, which keeps its own message.
template <class E, class F>
void assert_throws(F&& callable, std::optional<std::string_view> expected_text,
                   CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure =
            detail::throws_failure<E>(std::forward<F>(callable), expected_text)) {
        // Worked out only on failure: it may read the test's source.
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_throws") - 1));
    }
}

template <class E, class F>
void assert_throws(F&& callable, CallSite site = CallSite::current()) {
    assert_throws<E>(std::forward<F>(callable), std::nullopt, site);
}

template <class E, class F>
bool expect_throws(F&& callable, std::optional<std::string_view> expected_text,
                   CallSite site = CallSite::current()) {
    if (std::optional<std::string> failure =
            detail::throws_failure<E>(std::forward<F>(callable), expected_text)) {
        detail::record_at(std::move(*failure), position_of_call(site, sizeof("expect_throws") - 1));
        return false;
    }
    return true;
}

template <class E, class F>
bool expect_throws(F&& callable, CallSite site = CallSite::current()) {
    return expect_throws<E>(std::forward<F>(callable), std::nullopt, site);
}
#endif

// Ends the test at once with `message`.
[[noreturn]] inline void fail(std::string message, CallSite site = CallSite::current()) {
    detail::fail_at(std::move(message), position_of_call(site, sizeof("fail") - 1));
}

// Ends the test at once with `message`, reported at `position`: for checks
// of your own, which know better than the call where the failure stands
// (the line of the check in the test, not of the helper that found it).
// Live contexts are added to the message, as for every assertion.
[[noreturn]] void fail(std::string message, SourcePosition position);

// Records a failed check with `message` at `position` and lets the test go
// on, as expect_eq does: the test fails when its body ends, with every
// recorded message in order. Call it on the test's thread, or on a thread
// the test started.
void record_failure(std::string message, SourcePosition position);
inline void record_failure(std::string message, CallSite site = CallSite::current()) {
    detail::record_at(std::move(message), position_of_call(site, sizeof("record_failure") - 1));
}

}  // namespace test_runner

#define TEST_RUNNER_CONCAT_INNER_(a, b) a##b
#define TEST_RUNNER_CONCAT_(a, b) TEST_RUNNER_CONCAT_INNER_(a, b)

// Fails with "assertion failed: " and the condition as written. Under g++
// the reported position is the macro's; under clang, its closing parenthesis.
#define TEST_RUNNER_ASSERT(...)                                                           \
    ::test_runner::detail::assert_condition(static_cast<bool>(__VA_ARGS__), #__VA_ARGS__, \
                                            ::test_runner::CallSite::current())

// As TEST_RUNNER_ASSERT, but records the failure and lets the test go on;
// yields whether the condition held.
#define TEST_RUNNER_EXPECT(...)                                                           \
    ::test_runner::detail::expect_condition(static_cast<bool>(__VA_ARGS__), #__VA_ARGS__, \
                                            ::test_runner::CallSite::current())

// Adds a context line to failures in the rest of the enclosing scope.
#define TEST_RUNNER_CONTEXT(...)                                                       \
    const ::test_runner::Context TEST_RUNNER_CONCAT_(test_runner_context_, __LINE__) { \
        __VA_ARGS__                                                                    \
    }

// Adds a line "name := value" for each argument, shown as display_of shows
// it when the macro runs, to failures in the rest of the enclosing scope:
// TEST_RUNNER_CAPTURE(width, height) gives "width := 3" and "height := 4".
#define TEST_RUNNER_CAPTURE(...)                                                       \
    const ::test_runner::Context TEST_RUNNER_CONCAT_(test_runner_capture_, __LINE__) { \
        ::test_runner::detail::CaptureNames{#__VA_ARGS__}, __VA_ARGS__                 \
    }

// Adds a context line, its parts joined as TEST_RUNNER_CONTEXT joins them,
// to the next failure of this thread only, wherever it stands. A passing
// expression check (TEST_RUNNER_CHECK, TEST_RUNNER_REQUIRE,
// TEST_RUNNER_ASSERT, TEST_RUNNER_EXPECT) forgets it too, so a note made
// just before one such check speaks of that check alone.
#define TEST_RUNNER_NOTE(...) \
    ::test_runner::detail::add_note(::test_runner::detail::joined(__VA_ARGS__))
