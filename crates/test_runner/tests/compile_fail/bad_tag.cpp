// A tag with a space could not be given to TEST_TAGS or to ctest -L.

#include "test_runner/test_runner.hpp"

TEST_RUNNER_TEST(tagged, test_runner::tags("very slow")) {}
