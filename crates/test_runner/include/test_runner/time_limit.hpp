#pragma once

// The time-limit option of a declaration:
//
//   TEST_RUNNER_TEST(syncs_a_large_shop, test_runner::time_limit(std::chrono::seconds(5))) { ... }
//
// A test still running when its limit passes fails with "the test timed out
// after N s". The option wins over the run's limit, TEST_TIME_LIMIT.

#include <chrono>
#include <cstdint>

#include "test_runner/descriptor.hpp"

namespace test_runner {

struct TimeLimit {
    std::chrono::nanoseconds limit;
};

template <class Rep, class Period>
[[nodiscard]] constexpr TimeLimit time_limit(std::chrono::duration<Rep, Period> limit) {
    return {std::chrono::duration_cast<std::chrono::nanoseconds>(limit)};
}

// Found by argument-dependent lookup where a declaration applies its options.
constexpr void apply(TestDescriptor& descriptor, TimeLimit option) {
    descriptor.time_limit_ns =
        option.limit.count() > 0 ? static_cast<std::uint64_t>(option.limit.count()) : 1;
}

}  // namespace test_runner
