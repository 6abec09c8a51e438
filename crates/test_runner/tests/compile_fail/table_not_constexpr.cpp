// A table whose cases hold strings cannot be constexpr: the error says so
// and names the form for values made at run time.

#include <string>

#include "test_runner/test_runner.hpp"

namespace {

struct Case {
    std::string name;
    int value;
};

const Case cases[] = {{"zero", 0}, {"one", 1}};

TEST_RUNNER_TEST_CASES(counts, cases, c) {
    (void)c;
}

}  // namespace
