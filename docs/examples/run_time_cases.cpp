#include <sstream>
#include <string>
#include <vector>

#include <test_runner/run_time_cases.hpp>
#include <test_runner/test_runner.hpp>

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Strings and vectors, which a constexpr table cannot hold, made when the
// run starts. Each case is named by its `name`: splits::one_word, ...
struct Sentence {
    std::string name;
    std::string text;
    std::vector<std::string> words;
};

std::vector<Sentence> sentences() {
    return {{"one_word", "hello", {"hello"}},
            {"two_words", "hello world", {"hello", "world"}},
            {"double_space", "a  b", {"a", "b"}}};
}

TEST_RUNNER_TEST_CASES_AT_RUN_TIME(splits, sentences, s) {
    test_runner::assert_eq(split(s.text), s.words);
}

// Values without a name are named as they show: is_one_word::hello and
// is_one_word::two_words.
std::vector<std::string> words() {
    return {"hello", "two words"};
}

TEST_RUNNER_TEST_CASES_AT_RUN_TIME(is_one_word, words, w) {
    test_runner::assert_eq(split(w).size(), std::size_t{1});
}
