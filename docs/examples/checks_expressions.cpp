/*
 * Splits text at spaces and checks the word lists through expression macros, on repeated spaces
 * and on plain text.
 */
#include <string>
#include <vector>

#include <test_runner/test_runner.hpp>

std::vector<std::string> words(const std::string& text) {
    // One empty word to start with keeps back() valid, so empty text returns one empty word, not
    // an empty list.
    std::vector<std::string> out(1);
    for (const char c : text) {
        if (c == ' ') {
            out.emplace_back();  // a second space makes an empty word
        } else {
            out.back() += c;
        }
    }
    return out;
}

TEST_RUNNER_TEST(skips_repeated_spaces) {
    const std::vector<std::string> t = words("to  be");
    TEST_RUNNER_CHECK(t.size() == 2);
    // Reading t[1] below needs two words, so this check has to stop the test.
    TEST_RUNNER_REQUIRE(t.size() >= 2);  // ends the test if it fails
    TEST_RUNNER_CHECK(t[1] == "be");
    TEST_RUNNER_CHECK(t == std::vector<std::string>{"to", "be"});
}

TEST_RUNNER_TEST(counts_words) {
    const std::vector<std::string> t = words("a b c");
    TEST_RUNNER_CHECK(t.size() > 5);
    TEST_RUNNER_CHECK(t.empty());
    TEST_RUNNER_CHECK(!t.empty());
}
