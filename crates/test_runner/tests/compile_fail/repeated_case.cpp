// Two cases of one table with one name: each name must select one test.

#include "test_runner/test_runner.hpp"

namespace {

struct Case {
    const char* name;
    int value;
};

constexpr Case cases[] = {{"zero", 0}, {"one", 1}, {"zero", 2}};

TEST_RUNNER_TEST_CASES(counts, cases, c) {
    (void)c;
}

}  // namespace
