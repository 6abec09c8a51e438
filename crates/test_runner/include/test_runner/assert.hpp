#pragma once

#include <concepts>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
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
[[noreturn]] void fail_equality(std::string left, std::string right, SourcePosition position);
[[noreturn]] void fail_bounds(std::size_t length, std::size_t index, SourcePosition position);
}  // namespace detail

// Fails with "assertion `left == right` failed" and both display forms
// unless `left == right`.
template <class L, class R>
void assert_eq(const L& left, const R& right, CallSite site = CallSite::current()) {
    if (!(left == right)) {
        detail::fail_equality(display(left), display(right),
                              position_of_call(site, sizeof("assert_eq") - 1));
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

// Ends the test at once with `message`.
[[noreturn]] void fail(std::string message, CallSite site = CallSite::current());

}  // namespace test_runner
