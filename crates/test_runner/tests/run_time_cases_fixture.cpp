// Cases made at run time, named each way: by the value as shown, by a
// `name` member and by a name function, from a function, a lambda, a
// container and a file. RUN_TIME_CASES_FAULT makes the making fail:
// `throw` throws from a function of values, `repeat` names two cases alike.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/run_time_cases.hpp"
#include "test_runner/test_runner.hpp"

namespace {

std::string_view fault() {
    const char* value = std::getenv("RUN_TIME_CASES_FAULT");
    return value != nullptr ? value : "";
}

// Shown alike, empty or with characters a name leaves out.
std::vector<std::string> words() {
    if (fault() == "throw") {
        throw std::runtime_error("no words today");
    }
    return {"plain", "two words", "", "a/b", "plain"};
}

TEST_RUNNER_TEST_CASES_AT_RUN_TIME(counts_letters, words, word) {
    test_runner::assert_eq(word.find('x'), std::string::npos);
}

TEST_RUNNER_TEST_CASES_AT_RUN_TIME(is_small, ([] { return std::vector<int>{1, -2, 30}; }), n) {
    test_runner::assert_eq(std::min(n, 9), n);
}

struct Order {
    std::string name;
    std::vector<int> amounts;
    int total;
};

const std::vector<Order> orders = {{"empty", {}, 0}, {"two lines", {3, 4}, 7}, {"wrong", {1}, 2}};

TEST_RUNNER_TEST_CASES_AT_RUN_TIME(adds_an_order, orders, order, test_runner::tags("money")) {
    int total = 0;
    for (const int amount : order.amounts) {
        total += amount;
    }
    test_runner::assert_eq(total, order.total);
}

// Lines of a file beside this source (the build names sources relative to
// the project's root).
std::vector<std::string> lines() {
    const std::filesystem::path path = std::filesystem::path(TEST_RUNNER_SOURCE_ROOT) /
                                       std::filesystem::path(__FILE__).parent_path() /
                                       "run_time_cases_input.txt";
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<std::string> read;
    for (std::string line; std::getline(file, line);) {
        read.push_back(line);
    }
    return read;
}

std::string line_name(const std::string& text) {
    return fault() == "repeat" ? std::string("same") : "line_" + text;
}

TEST_RUNNER_TEST_CASES_AT_RUN_TIME(reads_a_number, lines, line, test_runner::named_by(line_name)) {
    test_runner::assert_eq(
        !line.empty() && line.find_first_not_of("0123456789") == std::string::npos, true);
}

}  // namespace
