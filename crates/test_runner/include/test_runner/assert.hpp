#pragma once

#include <concepts>
#include <cstddef>
#include <exception>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// Display forms of compared values, as failure messages show them.
[[nodiscard]] std::string display(std::string_view text);
[[nodiscard]] std::string display(const std::string& text);
[[nodiscard]] std::string display(const char* text);
[[nodiscard]] std::string display(const std::optional<std::string>& value);
[[nodiscard]] std::string display(const std::vector<std::string>& values);
[[nodiscard]] std::string display(bool value);
template <std::integral T>
requires(!std::same_as<T, bool>) [[nodiscard]] std::string display(T value) {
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

}  // namespace detail

// How `value` shows in a failure message. In order of preference:
// - strings quoted, booleans as true/false, integers in decimal (characters
//   included), floating point in the shortest form that reads back to the
//   same value, pointers as 0x followed by hexadecimal digits or nullptr;
// - the type's own `std::string display(const T&)`, found next to the type
//   by argument-dependent lookup;
// - the type's `operator<<` on a std::ostream;
// - enumerations as their underlying integer;
// - std::optional as Some(value) or None, and anything iterable as
//   [first, second, ...].
// Any other type is a compile-time error naming it.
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
        static_assert(detail::always_false<T>,
                      "test_runner cannot display this type in a failure message: give it a "
                      "`std::string display(const T&)` next to the type, or an operator<<");
        return {};
    }
}

// Context for failure messages: while a Context lives, every failed assertion
// on its thread ends its message with a line "context: " and the Context's
// text, outermost Context first. Parts that are strings are taken as they
// are; other values are shown as display_of shows them.
class Context {
  public:
    template <class... Parts>
    explicit Context(const Parts&... parts) : outer_(push()) {
        (append(parts), ...);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    [[nodiscard]] const std::string& text() const noexcept { return text_; }
    [[nodiscard]] const Context* outer() const noexcept { return outer_; }

  private:
    const Context* push() noexcept;
    template <class P>
    void append(const P& part) {
        if constexpr (std::is_convertible_v<const P&, std::string_view>) {
            text_ += std::string_view(part);
        } else {
            text_ += display_of(part);
        }
    }
    std::string text_;
    const Context* outer_;
};

namespace detail {
[[noreturn]] void fail_equality(std::string left, std::string right, SourcePosition position);
[[noreturn]] void fail_inequality(std::string left, std::string right, SourcePosition position);
[[noreturn]] void fail_bounds(std::size_t length, std::size_t index, SourcePosition position);
[[noreturn]] void fail_at(std::string message, SourcePosition position);
void assert_condition(bool condition, const char* condition_text, CallSite site);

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

std::string exception_text_mismatch(std::string_view message, std::string_view expected);

// The failure paths of the comparisons, kept out of line: a test calls an
// assertion many times, and building the display forms at every call site
// would cost compile time and code for a path that runs at most once.
template <class L, class R>
[[noreturn, gnu::noinline, gnu::cold]] void equality_failed(const L& left, const R& right,
                                                            CallSite site) {
    fail_equality(display_of(left), display_of(right),
                  position_of_call(site, sizeof("assert_eq") - 1));
}
template <class L, class R>
[[noreturn, gnu::noinline, gnu::cold]] void inequality_failed(const L& left, const R& right,
                                                              CallSite site) {
    fail_inequality(display_of(left), display_of(right),
                    position_of_call(site, sizeof("assert_ne") - 1));
}
}  // namespace detail

// Fails with "assertion `left == right` failed" and both display forms
// unless `left == right`.
template <class L, class R>
void assert_eq(const L& left, const R& right, CallSite site = CallSite::current()) {
    if (!(left == right)) {
        detail::equality_failed(left, right, site);
    }
}

// Fails with "assertion `left != right` failed" and both display forms
// when `left == right`.
template <class L, class R>
void assert_ne(const L& left, const R& right, CallSite site = CallSite::current()) {
    if (left == right) {
        detail::inequality_failed(left, right, site);
    }
}

// Fails with "assertion failed: " + `condition_text` unless `condition`
// holds; `condition_text` is the condition as the test source states it.
void assert_true(bool condition, std::string_view condition_text,
                 CallSite site = CallSite::current());

// Reads element `index` of `list`, failing with the out-of-bounds message
// when there is no such element.
template <class T>
const T& at(const std::vector<T>& list, std::size_t index, CallSite site = CallSite::current()) {
    if (index >= list.size()) {
        detail::fail_bounds(list.size(), index, position_of_call(site, sizeof("at") - 1));
    }
    return list[index];
}

// Fails unless calling `callable` throws an E (or a type derived from it);
// with `expected_text`, the exception's what() must also contain it. Other
// exceptions fail the assertion, except a failed assertion inside
// `callable`, which keeps its own message.
template <class E, class F>
void assert_throws(F&& callable, std::optional<std::string_view> expected_text,
                   CallSite site = CallSite::current()) {
    const SourcePosition position = position_of_call(site, sizeof("assert_throws") - 1);
    const std::string expected =
        "expected an exception of type `" + std::string(detail::type_name<E>()) + "`, but ";
    std::exception_ptr thrown;
    try {
        std::forward<F>(callable)();
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!thrown) {
        detail::fail_at(expected + "none was thrown", position);
    }
    if constexpr (!std::is_same_v<E, AssertionFailure>) {
        try {
            std::rethrow_exception(thrown);
        } catch (const AssertionFailure&) {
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
                    detail::fail_at(detail::exception_text_mismatch(message, *expected_text),
                                    position);
                }
            }
        } else if (expected_text) {
            detail::fail_at("an exception of type `" + std::string(detail::type_name<E>()) +
                                "` has no what() whose text could be checked",
                            position);
        }
        return;
    } catch (...) {
    }
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& other) {
        detail::fail_at(expected + "another exception was thrown: " + display(other.what()),
                        position);
    } catch (...) {
        detail::fail_at(expected + "an exception of another type was thrown", position);
    }
}

template <class E, class F>
void assert_throws(F&& callable, CallSite site = CallSite::current()) {
    assert_throws<E>(std::forward<F>(callable), std::nullopt, site);
}

// Ends the test at once with `message`.
[[noreturn]] void fail(std::string message, CallSite site = CallSite::current());

}  // namespace test_runner

#define TEST_RUNNER_CONCAT_INNER_(a, b) a##b
#define TEST_RUNNER_CONCAT_(a, b) TEST_RUNNER_CONCAT_INNER_(a, b)

// Fails with "assertion failed: " and the condition as written. Under g++
// the reported position is the macro's; under clang, its closing parenthesis.
#define TEST_RUNNER_ASSERT(...)                                                           \
    ::test_runner::detail::assert_condition(static_cast<bool>(__VA_ARGS__), #__VA_ARGS__, \
                                            ::test_runner::CallSite::current())

// Adds a context line to failures in the rest of the enclosing scope.
#define TEST_RUNNER_CONTEXT(...)                                                       \
    const ::test_runner::Context TEST_RUNNER_CONCAT_(test_runner_context_, __LINE__) { \
        __VA_ARGS__                                                                    \
    }
