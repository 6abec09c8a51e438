// The entry of a test executable whose tests are declared with
// TEST_RUNNER_TEST: link test_runner::main instead of writing main.

#include "test_runner/test_runner.hpp"

int main(int argc, char** argv) {
    return test_runner::test_main(argc, argv);
}
