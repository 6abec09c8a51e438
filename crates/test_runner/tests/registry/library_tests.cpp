// Registered tests in a static library: nothing refers to this file, so it
// reaches the executable only when the library is linked whole.

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(from_a_static_library) {}
