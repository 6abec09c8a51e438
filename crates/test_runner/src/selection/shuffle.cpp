/*
 * Shuffles tests with a generator that chains SipHash: a draw hashes the last state with the names
 * hash, and the result is both the random number and the next state. Descriptors and pointers to
 * them share one template, so the same tests in the same order give the same permutation in either
 * form.
 */
#include "selection/shuffle.hpp"

#include <utility>

#include "selection/siphash.hpp"

namespace test_runner {

namespace {

constexpr std::uint64_t static_name_tag = 0;

// Each draw hashes the previous state together with the names hash, so the
// sequence depends on both the seed and the selected tests.
class Generator {
  public:
    Generator(std::uint64_t seed, std::uint64_t names) : state_(seed), names_(names) {}

    std::uint64_t draw() {
        SipHasher13 hasher;
        hasher.write_u64_le(state_);
        hasher.write_u64_le(names_);
        state_ = hasher.finish();
        return state_;
    }

  private:
    std::uint64_t state_;
    std::uint64_t names_;
};

const TestDescriptor& descriptor(const TestDescriptor& test) {
    return test;
}

const TestDescriptor& descriptor(const TestDescriptor* test) {
    return *test;
}

template <typename Test>
std::uint64_t hash_names(std::span<const Test> tests) {
    SipHasher13 hasher;
    // The count goes in first, and the terminator keeps "ab", "c" apart from "a", "bc". The order
    // of tests matters too, so callers need a stable input order for a repeatable shuffle.
    hasher.write_u64_le(tests.size());
    for (const Test& test : tests) {
        hasher.write_u64_le(static_name_tag);
        hasher.write(descriptor(test).name);
        hasher.write(std::string_view("\xff", 1));
    }
    return hasher.finish();
}

template <typename Test>
void shuffle(std::vector<Test>& tests, std::uint64_t seed) {
    Generator generator(seed, hash_names(std::span<const Test>(tests)));
    const std::size_t n = tests.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t r = generator.draw();
        // Picks from the places not yet settled: with n = 5, i = 2 and r = 10, 10 % 3 = 1 gives j
        // = 3. The divisor stays at least 1 because i < n.
        const std::size_t j = i + static_cast<std::size_t>(r % (n - i));
        std::swap(tests[i], tests[j]);
    }
}

}  // namespace

std::uint64_t names_hash(std::span<const TestDescriptor> tests) {
    return hash_names(tests);
}

void shuffle_tests(std::vector<TestDescriptor>& tests, std::uint64_t seed) {
    shuffle(tests, seed);
}

void shuffle_tests(std::vector<const TestDescriptor*>& tests, std::uint64_t seed) {
    shuffle(tests, seed);
}

}  // namespace test_runner
