#include "test_runner/assert.hpp"

#include <charconv>
#include <cstdint>
#include <sstream>

namespace test_runner {

std::string display(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

std::string display(const std::string& text) {
    return display(std::string_view(text));
}

std::string display(const char* text) {
    return display(std::string_view(text));
}

std::string display(const std::optional<std::string>& value) {
    return value ? "Some(" + display(*value) + ")" : "None";
}

std::string display(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += display(values[i]);
    }
    out += ']';
    return out;
}

std::string display(bool value) {
    return value ? "true" : "false";
}

namespace {

// The innermost live Context of this thread. Each test runs on a thread of
// its own, so contexts never leak from one test into another.
thread_local const Context* innermost_context = nullptr;

template <class F>
std::string shortest(F value) {
    // Enough for the longest shortest form of a long double.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return std::string(buffer, result.ptr);
}

// `message` followed by one line per live context, outermost first.
std::string with_context(std::string message) {
    std::vector<const Context*> chain;
    for (const Context* c = innermost_context; c != nullptr; c = c->outer()) {
        chain.push_back(c);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        message += "\ncontext: ";
        message += (*it)->text();
    }
    return message;
}

}  // namespace

const Context* Context::push() noexcept {
    const Context* outer = innermost_context;
    innermost_context = this;
    return outer;
}

Context::~Context() {
    innermost_context = outer_;
}

namespace detail {

std::string display_floating(float value) {
    return shortest(value);
}

std::string display_floating(double value) {
    return shortest(value);
}

std::string display_floating(long double value) {
    return shortest(value);
}

std::string display_pointer(const volatile void* pointer) {
    if (pointer == nullptr) {
        return "nullptr";
    }
    char buffer[2 + 2 * sizeof(std::uintptr_t)];
    const std::to_chars_result result = std::to_chars(
        std::begin(buffer), std::end(buffer), reinterpret_cast<std::uintptr_t>(pointer), 16);
    return "0x" + std::string(buffer, result.ptr);
}

std::string display_streamed(void (*write)(std::ostream&, const void*), const void* value) {
    std::ostringstream out;
    write(out, value);
    return std::move(out).str();
}

std::string exception_text_mismatch(std::string_view message, std::string_view expected) {
    return "the exception's message does not contain the expected text\n  message: " +
           display(message) + "\n expected: " + display(expected);
}

void fail_at(std::string message, SourcePosition position) {
    throw AssertionFailure(with_context(std::move(message)), position);
}

void fail_equality(std::string left, std::string right, SourcePosition position) {
    fail_at("assertion `left == right` failed\n  left: " + left + "\n right: " + right, position);
}

void fail_inequality(std::string left, std::string right, SourcePosition position) {
    fail_at("assertion `left != right` failed\n  left: " + left + "\n right: " + right, position);
}

void fail_bounds(std::size_t length, std::size_t index, SourcePosition position) {
    fail_at("index out of bounds: the len is " + std::to_string(length) + " but the index is " +
                std::to_string(index),
            position);
}

void assert_condition(bool condition, const char* condition_text, CallSite site) {
    if (!condition) {
        // A macro's position is already where the construct stands.
        fail_at("assertion failed: " + std::string(condition_text),
                SourcePosition{site.file_name(), site.line(), site.column()});
    }
}

}  // namespace detail

void assert_true(bool condition, std::string_view condition_text, CallSite site) {
    if (!condition) {
        detail::fail_at("assertion failed: " + std::string(condition_text),
                        position_of_call(site, sizeof("assert_true") - 1));
    }
}

void fail(std::string message, CallSite site) {
    detail::fail_at(std::move(message), position_of_call(site, sizeof("fail") - 1));
}

}  // namespace test_runner
