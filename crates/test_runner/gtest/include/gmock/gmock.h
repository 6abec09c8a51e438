#pragma once

// gmock (matchers, mocks, EXPECT_THAT) is not part of test_runner's
// GoogleTest layer: link GoogleTest's own gmock, or write the check with the
// EXPECT_ and ASSERT_ macros of <gtest/gtest.h>.
#error \
    "gmock is not supported by test_runner's GoogleTest layer (test_runner::gtest): EXPECT_THAT, matchers and mocks need GoogleTest's own gmock"
