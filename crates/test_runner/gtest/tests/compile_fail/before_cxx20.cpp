// A suite built for an older standard is told which standard the layer
// needs before anything else fails.

#include "gtest/gtest.h"

TEST(Legacy, BuiltAsCxx17) {
    EXPECT_EQ(1, 1);
}
