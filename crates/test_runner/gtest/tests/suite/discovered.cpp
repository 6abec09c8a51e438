// Tests that CMake's own GoogleTest discovery runs one by one under ctest:
// one passes, one skips itself, which ctest must show as skipped.

#include "gtest/gtest.h"

namespace {

TEST(Discovered, Passes) {
    EXPECT_EQ(2 + 2, 4);
}

TEST(Discovered, SkipsItself) {
    GTEST_SKIP() << "nothing to check here";
}

}  // namespace
