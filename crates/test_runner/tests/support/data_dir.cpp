/*
 * Gives the golden-text helpers their directory, fixed at build time through `TEST_DATA_DIR`.
 */
#include "support/golden.hpp"

namespace test_support {

std::string_view data_dir() {
    return TEST_DATA_DIR;
}

}  // namespace test_support
