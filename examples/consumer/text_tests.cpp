#include <optional>
#include <string>

#include <test_runner/test_runner.hpp>

namespace {

std::optional<std::string> first_word(const std::string& text) {
    const std::size_t end = text.find(' ');
    if (text.empty()) {
        return std::nullopt;
    }
    return text.substr(0, end);
}

TEST_RUNNER_TEST(finds_the_first_word) {
    test_runner::assert_eq(first_word("hello world"), std::optional<std::string>("hello"));
    test_runner::assert_ne(first_word("a b"), first_word("b a"));
}

TEST_RUNNER_TEST(empty_text_has_no_word) {
    TEST_RUNNER_ASSERT(!first_word("").has_value());
}

}  // namespace
