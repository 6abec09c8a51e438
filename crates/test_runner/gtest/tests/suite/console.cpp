// A suite written for GoogleTest, built on both the layer and GoogleTest,
// whose consoles are compared byte for byte: passing, failing, skipped and
// disabled tests, value and type parameters, output of a test's own and a
// scoped trace.

#include <cstdio>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(Alpha, Passes) {
    EXPECT_EQ(1, 1);
}

TEST(Alpha, Fails) {
    const int count = 1;
    EXPECT_EQ(count, 2) << "one more expected";
    ASSERT_TRUE(count == 0);
    EXPECT_EQ(count, 3);  // not reached
}

TEST(Alpha, Skips) {
    GTEST_SKIP() << "not today";
}

TEST(Alpha, DISABLED_Off) {}

TEST(Alpha, Prints) {
    std::printf("a line of the test's own\n");
    std::fflush(stdout);
    EXPECT_STREQ("north", "south");
    std::printf("after the failure\n");
}

TEST(Alpha, Traced) {
    SCOPED_TRACE("in the traced scope");
    ADD_FAILURE() << "added";
}

class Evenness : public testing::TestWithParam<int> {};
TEST_P(Evenness, IsEven) {
    EXPECT_EQ(GetParam() % 2, 0);
}
INSTANTIATE_TEST_SUITE_P(Numbers, Evenness, testing::Values(2, 3));

template <class T>
class Size : public testing::Test {};
using Types = testing::Types<char, int>;
TYPED_TEST_SUITE(Size, Types);
TYPED_TEST(Size, IsOneByte) {
    EXPECT_EQ(sizeof(TypeParam), 1u);
}

TEST(Beta, SkipsWithoutReason) {
    GTEST_SKIP();
}

TEST(DISABLED_Gamma, WholeSuiteOff) {}

}  // namespace
