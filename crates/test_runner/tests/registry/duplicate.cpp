// A second declaration of a name the first unit declares: two tests of one
// name, which the entry call refuses.

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(registered_ignored) {}
