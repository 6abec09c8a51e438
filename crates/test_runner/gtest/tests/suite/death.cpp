// Death checks, in an executable of their own: each forks the test's
// process at the check.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "gtest/gtest.h"

namespace {

// Writes to stderr because that is the stream death checks match their pattern against.
[[noreturn]] void Corrupt() {
    std::fprintf(stderr, "checksum mismatch in block 7\n");
    std::abort();
}

[[noreturn]] void Quit(int code) {
    std::fprintf(stderr, "quitting with %d\n", code);
    std::exit(code);
}

// Returns normally, so a death check on it fails whatever its pattern.
int Survive() {
    std::fprintf(stderr, "still here\n");
    return 0;
}

}  // namespace

TEST(Death, Passes) {
    EXPECT_DEATH(Corrupt(), "checksum mismatch in block [0-9]+");
    ASSERT_DEATH(Corrupt(), "block 7");
    EXPECT_EXIT(Quit(3), testing::ExitedWithCode(3), "quitting with 3");
    // abort() raises SIGABRT, so the process ends by a signal and has no exit code.
    ASSERT_EXIT(Corrupt(), testing::KilledBySignal(SIGABRT), "checksum");
}

TEST(Death, Fails) {
    EXPECT_DEATH(Survive(), "");
    // The process does die; only the pattern fails, as the output names block 7.
    EXPECT_DEATH(Corrupt(), "block 8");
    EXPECT_EXIT(Quit(2), testing::ExitedWithCode(3), "");
    ASSERT_EXIT(Corrupt(), testing::ExitedWithCode(0), "") << "expected a clean exit";
    ADD_FAILURE() << "ASSERT_EXIT did not return";
}
