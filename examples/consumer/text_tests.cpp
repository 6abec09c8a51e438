/*
 * Takes the first word of a text and counts its words, with tests on ordinary text, empty text and
 * a system word list. The first word is cut at a space character, while counting splits on any
 * whitespace.
 */
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <test_runner/test_runner.hpp>

namespace {

std::optional<std::string> first_word(const std::string& text) {
    const std::size_t end = text.find(' ');
    if (text.empty()) {
        return std::nullopt;
    }
    // Without a space, end is npos and substr returns the whole text. A leading space gives an
    // empty string, not nullopt.
    return text.substr(0, end);
}

TEST_RUNNER_TEST(finds_the_first_word) {
    test_runner::assert_eq(first_word("hello world"), std::optional<std::string>("hello"));
    test_runner::assert_ne(first_word("a b"), first_word("b a"));
}

std::map<std::string, int> word_counts(const std::string& text) {
    std::map<std::string, int> counts;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // A new word is inserted with count 0 before the increment, so its first sighting gives 1.
        ++counts[word];
    }
    return counts;
}

TEST_RUNNER_TEST(empty_text_has_no_word) {
    TEST_RUNNER_ASSERT(!first_word("").has_value());
}

TEST_RUNNER_TEST(counts_words) {
    test_runner::assert_eq(word_counts("to be or not to be"),
                           std::map<std::string, int>{{"be", 2}, {"not", 1}, {"or", 1}, {"to", 2}});
}

TEST_RUNNER_TEST(first_word_of_the_system_dictionary) {
    std::ifstream dictionary("/usr/share/dict/words");
    if (!dictionary) {
        test_runner::skip("no /usr/share/dict/words on this machine");
    }
    std::string line;
    std::getline(dictionary, line);
    // This holds whatever the first line is, since first_word returns nullopt only for empty text.
    test_runner::assert_eq(first_word(line).has_value(), !line.empty());
}

}  // namespace
