/*
 * Pairs small functions with tests that compare ints, strings, vectors, maps, doubles and
 * exceptions. Results are fixed or depend on the arguments alone, so the tests share no state.
 */
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <test_runner/test_runner.hpp>

// Code with a bug in each function, checked the same way as in the two
// other frameworks the page compares.
int add(int a, int b) {
    return a + b + (a == 2 ? 1 : 0);
}
std::string greet(const std::string& name) {
    return "hello, " + name;
}
std::vector<int> evens() {
    return {2, 4, 7};
}
std::map<std::string, int> stock() {
    return {{"apples", 3}, {"pears", 2}};
}
double third_of(double x) {
    return x / 3.0 + 1e-6;
}
int parse(const std::string& text) {
    if (text.empty()) {
        throw std::invalid_argument("empty input");
    }
    return 0;
}
std::vector<std::string> tokens() {
    return {"a", "+", "b"};
}

TEST_RUNNER_TEST(ints) {
    TEST_RUNNER_CHECK(add(2, 2) == 4);
}
TEST_RUNNER_TEST(strings) {
    TEST_RUNNER_CHECK(greet("bob") == "hello, rob");
}
TEST_RUNNER_TEST(vectors) {
    TEST_RUNNER_CHECK(evens() == std::vector<int>{2, 4, 6});
}
TEST_RUNNER_TEST(maps) {
    // A std::map keeps its keys sorted, so the order of the pairs in the initializer does not
    // affect the comparison.
    TEST_RUNNER_CHECK(stock() == std::map<std::string, int>{{"apples", 3}, {"pears", 5}});
}
TEST_RUNNER_TEST(tolerance) {
    test_runner::expect_near(third_of(0.9), 0.3, 1e-9);
}
TEST_RUNNER_TEST(wrong_exception) {
    // The type matters here: invalid_argument and out_of_range both derive from logic_error, but
    // neither derives from the other.
    test_runner::expect_throws<std::out_of_range>([] { parse(""); });
}
TEST_RUNNER_TEST(greater) {
    TEST_RUNNER_CHECK(tokens().size() > 5);
}
