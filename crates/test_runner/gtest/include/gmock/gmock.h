#pragma once

// gmock is not part of test_runner's GoogleTest layer yet. Including this
// header is harmless, so that a suite whose files include it by habit builds
// unchanged; it brings in <gtest/gtest.h>. Each gmock construct a file uses
// (MOCK_METHOD, EXPECT_CALL, ON_CALL, EXPECT_THAT) stops the build there,
// with a message saying so.

#include "gtest/gtest.h"

namespace testing {

// Takes gmock's flags along with GoogleTest's; there are no mocks to set up.
inline void InitGoogleMock(int* argc, char** argv) {
    InitGoogleTest(argc, argv);
}
inline void InitGoogleMock() {
    InitGoogleTest();
}

namespace internal {

// What EXPECT_CALL and ON_CALL expand to: fails to compile where it is
// used, and takes any clause after it, so that the message is the only
// error.
template <int Line>
struct GmockExpectation {
    template <class... Args>
    GmockExpectation& Times(Args&&...) {
        return *this;
    }
    template <class... Args>
    GmockExpectation& With(Args&&...) {
        return *this;
    }
    template <class... Args>
    GmockExpectation& WillOnce(Args&&...) {
        return *this;
    }
    template <class... Args>
    GmockExpectation& WillRepeatedly(Args&&...) {
        return *this;
    }
    template <class... Args>
    GmockExpectation& WillByDefault(Args&&...) {
        return *this;
    }
    template <class... Args>
    GmockExpectation& InSequence(Args&&...) {
        return *this;
    }
    template <class... Args>
    GmockExpectation& After(Args&&...) {
        return *this;
    }
    GmockExpectation& RetiresOnSaturation() { return *this; }
};

template <int Line>
GmockExpectation<Line> GmockNotSupported() {
    static_assert(Line < 0,
                  "gmock is not supported by test_runner's GoogleTest layer yet: EXPECT_CALL and "
                  "ON_CALL need mocks");
    return {};
}

}  // namespace internal
}  // namespace testing

#define MOCK_METHOD(...)                                                                       \
    static_assert(false && sizeof(#__VA_ARGS__),                                               \
                  "gmock is not supported by test_runner's GoogleTest layer yet: MOCK_METHOD " \
                  "needs gmock")
#define EXPECT_CALL(object, call) ::testing::internal::GmockNotSupported<__LINE__>()
#define ON_CALL(object, call) ::testing::internal::GmockNotSupported<__LINE__>()
