// Tests and fixtures: the order of a fixture's hooks, what a failing or
// throwing hook does to its test, the results a test can end with, scoped
// traces, disabled tests and the running test's own information.

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"

// The hooks of one suite, in the order they ran.
class Shelf : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        calls() += "suite-set-up ";
        stock = new std::vector<std::string>{"apple", "pear"};
    }
    static void TearDownTestSuite() {
        calls() += "suite-tear-down ";
        delete stock;
        stock = nullptr;
    }
    void SetUp() override { calls() += "set-up "; }
    void TearDown() override { calls() += "tear-down "; }

  public:
    static std::string& calls() {
        static std::string text;
        return text;
    }
    static std::vector<std::string>* stock;
};
std::vector<std::string>* Shelf::stock = nullptr;

TEST_F(Shelf, FirstSeesTheSuiteSetUp) {
    EXPECT_EQ(Shelf::calls(), "suite-set-up set-up ");
    ASSERT_NE(stock, nullptr);
    stock->push_back("plum");
}

// The suite's state is shared: the first test's change is still there.
TEST_F(Shelf, SecondSharesTheSuiteState) {
    EXPECT_EQ(Shelf::calls(), "suite-set-up set-up tear-down set-up ");
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->size(), 3U);
}

// Runs after the whole Shelf suite: its tear-down has run, once.
TEST(ShelfAfterwards, SuiteWasTornDownOnce) {
    EXPECT_EQ(Shelf::calls(), "suite-set-up set-up tear-down set-up tear-down suite-tear-down ");
    EXPECT_EQ(Shelf::stock, nullptr);
}

// A fatal failure in SetUp skips the body; TearDown still runs.
class NoConnection : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(connected_) << "the server did not answer"; }
    void TearDown() override { std::cout << "TearDown ran after the failed SetUp\n"; }
    bool connected_ = false;
};

TEST_F(NoConnection, BodyIsSkipped) {
    ADD_FAILURE() << "the body ran after a fatal failure in SetUp";
}

// An exception escaping the body fails the test; TearDown still runs.
class Ledger : public testing::Test {
  protected:
    void TearDown() override { std::cout << "Ledger closed\n"; }
};

TEST_F(Ledger, BodyThrows) {
    throw std::runtime_error("the ledger is locked");
}

TEST(Results, Succeeds) {
    SUCCEED() << "nothing to check";
}

TEST(Results, FailStopsTheTest) {
    FAIL() << "stopped here";
    std::cout << "FAIL did not return\n";
}

TEST(Results, AddFailureGoesOn) {
    ADD_FAILURE() << "first problem";
    ADD_FAILURE() << "second problem";
}

TEST(Results, SkipsAtRunTime) {
    GTEST_SKIP() << "needs a network";
    ADD_FAILURE() << "GTEST_SKIP did not return";
}

// A skip after a failure leaves the test failed.
TEST(Results, FailureThenSkip) {
    ADD_FAILURE() << "failed first";
    GTEST_SKIP() << "then skipped";
}

TEST(Results, DISABLED_NotRun) {
    FAIL() << "a disabled test ran";
}

TEST(DISABLED_Results, WholeSuiteNotRun) {
    FAIL() << "a test of a disabled suite ran";
}

void CheckStep(int step) {
    SCOPED_TRACE("in CheckStep");
    EXPECT_LT(step, 2);
}

TEST(Traces, NameTheirScope) {
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        CheckStep(step);
    }
    EXPECT_EQ(1, 2) << "outside every trace";
}

void RequirePositive(int n) {
    ASSERT_GT(n, 0);
}

// A helper's ASSERT_ returns from the helper only; the test asks whether a
// fatal failure happened.
TEST(Helpers, FatalFailureInHelper) {
    RequirePositive(-1);
    if (HasFatalFailure()) {
        std::cout << "the helper failed fatally\n";
        return;
    }
    ADD_FAILURE() << "HasFatalFailure missed the helper's failure";
}

TEST(Helpers, NoFatalFailure) {
    ASSERT_NO_FATAL_FAILURE(RequirePositive(1));
    EXPECT_NO_FATAL_FAILURE(RequirePositive(-2));
}

TEST(Introspection, CurrentTestInfo) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->test_suite_name(), "Introspection");
    EXPECT_STREQ(info->name(), "CurrentTestInfo");
    EXPECT_EQ(info->value_param(), nullptr);
    EXPECT_STREQ(testing::UnitTest::GetInstance()->current_test_suite()->name(), "Introspection");
}

// A skip in SetUpTestSuite skips every test of the suite, a skip in SetUp
// the test's body.
class NoDatabase : public testing::Test {
  protected:
    static void SetUpTestSuite() { GTEST_SKIP() << "no database in this environment"; }
    void SetUp() override { ADD_FAILURE() << "SetUp ran in a skipped suite"; }
};

TEST_F(NoDatabase, First) {
    ADD_FAILURE() << "the first test of a skipped suite ran";
}

TEST_F(NoDatabase, Second) {
    ADD_FAILURE() << "the second test of a skipped suite ran";
}

class SkipsInSetUp : public testing::Test {
  protected:
    void SetUp() override { GTEST_SKIP() << "the device is asleep"; }
};

TEST_F(SkipsInSetUp, BodyDoesNotRun) {
    ADD_FAILURE() << "the body ran after a skip in SetUp";
}
