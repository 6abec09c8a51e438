#include "test_runner/assert.hpp"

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

namespace detail {

void fail_equality(std::string left, std::string right, SourcePosition position) {
    throw AssertionFailure(
        "assertion `left == right` failed\n  left: " + left + "\n right: " + right, position);
}

void fail_bounds(std::size_t length, std::size_t index, SourcePosition position) {
    throw AssertionFailure("index out of bounds: the len is " + std::to_string(length) +
                               " but the index is " + std::to_string(index),
                           position);
}

}  // namespace detail

void assert_true(bool condition, std::string_view condition_text, CallSite site) {
    if (!condition) {
        throw AssertionFailure("assertion failed: " + std::string(condition_text),
                               position_of_call(site, sizeof("assert_true") - 1));
    }
}

void fail(std::string message, CallSite site) {
    throw AssertionFailure(std::move(message), position_of_call(site, sizeof("fail") - 1));
}

}  // namespace test_runner
