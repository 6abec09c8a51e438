#pragma once

// Seeded shuffle of the start order. A given seed and a given set of selected
// tests always produce the same order, on every platform.

#include <cstdint>
#include <span>
#include <vector>

#include "test_runner/descriptor.hpp"

namespace test_runner {

// Hash of the selected names: the count, then per test a kind tag, the name
// bytes and a 0xFF terminator. Every name is a plain static text, so the
// kind tag is always 0.
[[nodiscard]] std::uint64_t names_hash(std::span<const TestDescriptor> tests);

// Permutes `tests` in place by the generator seeded with `seed`.
void shuffle_tests(std::vector<TestDescriptor>& tests, std::uint64_t seed);
void shuffle_tests(std::vector<const TestDescriptor*>& tests, std::uint64_t seed);

}  // namespace test_runner
