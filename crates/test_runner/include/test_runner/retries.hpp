#pragma once

// The retry option of a declaration:
//
//   TEST_RUNNER_TEST(talks_to_a_slow_service, test_runner::retries(2)) { ... }
//
// A failed test runs again on a fresh thread (a fresh child process under
// TEST_ISOLATE=1), up to that many more times; one that passes on a retry
// passes, and every report names it flaky. The option wins over the run's
// count, TEST_RETRIES.

#include <cstdint>

#include "test_runner/descriptor.hpp"

namespace test_runner {

struct Retries {
    std::int32_t count;
};

[[nodiscard]] constexpr Retries retries(std::int32_t count) {
    return {count < 0 ? 0 : count};
}

// Found by argument-dependent lookup where a declaration applies its options.
constexpr void apply(TestDescriptor& descriptor, Retries option) {
    descriptor.retries = option.count;
}

}  // namespace test_runner
