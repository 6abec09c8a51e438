// A second translation unit of registered tests: the runner gathers them with
// the first one's and orders all of them by name.

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(another_unit_passes) {
    TEST_RUNNER_ASSERT(2 > 1);
}

TEST_RUNNER_TEST(registered_integration, test_runner::TestKind::integration) {}
