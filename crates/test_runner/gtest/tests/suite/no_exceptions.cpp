// Built with -fno-exceptions, as suites for embedded and game code are: the
// headers compile (clang rejects a try block in any template of such a file)
// and the checks still end, record and report as with exceptions.

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"

namespace {

int steps = 0;

void fails_fatally() {
    ASSERT_EQ(1, 2) << "stops here";
    steps = 100;
}

class Counter : public testing::Test {
  protected:
    static void SetUpTestSuite() { ++suite_set_ups; }
    void SetUp() override { value = 1; }
    void TearDown() override { EXPECT_EQ(2, value); }

    static int suite_set_ups;
    int value = 0;
};

int Counter::suite_set_ups = 0;

}  // namespace

TEST(NoExceptions, AssertReturnsFromItsFunction) {
    steps = 0;
    EXPECT_FATAL_FAILURE(fails_fatally(), "stops here");
    EXPECT_EQ(0, steps);
}

TEST(NoExceptions, ExpectFailureIsRecordedAndTheTestGoesOn) {
    EXPECT_NONFATAL_FAILURE(EXPECT_STREQ("a", "b"), "Expected equality");
    EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "first", "first");
}

TEST_F(Counter, SetUpBodyAndTearDownRunInOrder) {
    EXPECT_EQ(1, suite_set_ups);
    EXPECT_EQ(1, value);
    value = 2;
}

TEST(NoExceptions, SkipEndsTheTest) {
    GTEST_SKIP() << "skipped without exceptions";
    ADD_FAILURE() << "not reached";
}
