#include "test_runner/test_runner.hpp"
int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, {});
}
