// A fixture test in a file compiled without exceptions: its tear_down could
// not run after a failed body, so the build stops there, saying why.

#include "test_runner/test_runner.hpp"

namespace {

struct Account {
    int balance = 0;
    void set_up() { balance = 10; }
};

TEST_RUNNER_FIXTURE_TEST(Account, starts_with_ten) {
    test_runner::assert_eq(balance, 10);
}

}  // namespace
