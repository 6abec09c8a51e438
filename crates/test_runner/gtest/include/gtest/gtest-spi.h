#pragma once

// Checks on checks: EXPECT_FATAL_FAILURE and EXPECT_NONFATAL_FAILURE run a
// statement with its failures caught instead of recorded, and expect exactly
// one of the kind named, containing a given text. For suites that test their
// own check helpers.

#include <string>

#include "gtest/gtest.h"

namespace testing {

// While it lives, the parts of results reported on this thread (or on every
// thread) go into `result` instead of the running test's result: they
// neither fail the test nor reach the listeners. Scopes nest; each one
// puts back the reporter it replaced.
class ScopedFakeTestPartResultReporter : public TestPartResultReporterInterface {
  public:
    enum InterceptMode { INTERCEPT_ONLY_CURRENT_THREAD, INTERCEPT_ALL_THREADS };

    explicit ScopedFakeTestPartResultReporter(TestPartResultArray* result)
        : ScopedFakeTestPartResultReporter(INTERCEPT_ONLY_CURRENT_THREAD, result) {}
    ScopedFakeTestPartResultReporter(InterceptMode mode, TestPartResultArray* result)
        : mode_(mode), result_(result) {
        replaced_ = mode_ == INTERCEPT_ALL_THREADS ? internal::SetGlobalPartReporter(this)
                                                   : internal::SetThreadPartReporter(this);
    }
    ScopedFakeTestPartResultReporter(const ScopedFakeTestPartResultReporter&) = delete;
    ScopedFakeTestPartResultReporter& operator=(const ScopedFakeTestPartResultReporter&) = delete;
    ~ScopedFakeTestPartResultReporter() override {
        if (mode_ == INTERCEPT_ALL_THREADS) {
            internal::SetGlobalPartReporter(replaced_);
        } else {
            internal::SetThreadPartReporter(replaced_);
        }
    }

    void ReportTestPartResult(const TestPartResult& result) override {
        if (result_ != nullptr) {
            result_->Append(result);
        }
    }

  private:
    InterceptMode mode_;
    TestPartResultArray* result_;
    TestPartResultReporterInterface* replaced_ = nullptr;
};

namespace internal {

// The failure message when `results` is not exactly one part of `type`
// whose message contains `substr`; empty when it is.
std::string CheckSingleFailure(const TestPartResultArray& results, TestPartResult::Type type,
                               const std::string& substr);

template <class F>
std::string CheckFailureOf(F&& statement, TestPartResult::Type type,
                           ScopedFakeTestPartResultReporter::InterceptMode mode,
                           const std::string& substr) {
    TestPartResultArray results;
    {
        const ScopedFakeTestPartResultReporter reporter(mode, &results);
        statement();
    }
    return CheckSingleFailure(results, type, substr);
}

}  // namespace internal
}  // namespace testing

#define GTEST_EXPECT_ONE_FAILURE_(statement, type, mode, substr)                                 \
    GTEST_CHECK_TEXT_(                                                                           \
        ::testing::internal::CheckFailureOf([&] { statement; }, ::testing::TestPartResult::type, \
                                            ::testing::ScopedFakeTestPartResultReporter::mode,   \
                                            ::std::string(substr)),                              \
        GTEST_NONFATAL_FAILURE_)

#define EXPECT_FATAL_FAILURE(statement, substr) \
    GTEST_EXPECT_ONE_FAILURE_(statement, kFatalFailure, INTERCEPT_ONLY_CURRENT_THREAD, substr)
#define EXPECT_FATAL_FAILURE_ON_ALL_THREADS(statement, substr) \
    GTEST_EXPECT_ONE_FAILURE_(statement, kFatalFailure, INTERCEPT_ALL_THREADS, substr)
#define EXPECT_NONFATAL_FAILURE(statement, substr) \
    GTEST_EXPECT_ONE_FAILURE_(statement, kNonFatalFailure, INTERCEPT_ONLY_CURRENT_THREAD, substr)
#define EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(statement, substr) \
    GTEST_EXPECT_ONE_FAILURE_(statement, kNonFatalFailure, INTERCEPT_ALL_THREADS, substr)
