/*
 * Provokes a fatal and a nonfatal failure, each caught by message substring.
 */
#include "gtest/gtest-spi.h"

TEST(Installed, CatchesAFatalFailure) {
    EXPECT_FATAL_FAILURE(FAIL() << "caught", "caught");
    EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "caught too", "too");
}
