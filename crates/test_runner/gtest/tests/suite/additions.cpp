// What the runner adds to a GoogleTest suite, as GoogleTest's console shows
// it: a crash it names, a time limit it enforces, the tries of a test it
// runs again, and the tests a run that ended early did not run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gtest/gtest.h"

namespace {

TEST(Additions, Passes) {
    EXPECT_TRUE(true);
}

TEST(Additions, Crashes) {
    std::printf("about to crash\n");
    std::fflush(stdout);
    // An abort, which a sanitizer leaves to the runner as it does not a
    // bad access.
    std::abort();
}

TEST(Additions, Hangs) {
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

int flaky_tries = 0;
TEST(Additions, PassesOnItsSecondTry) {
    std::printf("try %d\n", ++flaky_tries);
    EXPECT_GE(flaky_tries, 2);
}

TEST(Additions, AlwaysFails) {
    EXPECT_EQ(1, 2);
}

TEST(Additions, ComesLast) {}

}  // namespace
