// Tests registered where they are declared, in the layouts a formatter
// gives: on one line, with options, and with the name on a line of its own.

#include <stdexcept>

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(registered_on_one_line) {
    test_runner::assert_eq(1 + 1, 2);
}

TEST_RUNNER_TEST(
    registered_test_whose_name_is_too_long_to_share_its_line_with_the_macro_that_declares_it) {}

TEST_RUNNER_TEST(registered_ignored, test_runner::ignore("waits for a fix")) {
    test_runner::fail("an ignored test does not run");
}

namespace {

TEST_RUNNER_TEST(registered_should_fail, test_runner::should_fail("boom")) {
    throw std::runtime_error("boom");
}

}  // namespace
