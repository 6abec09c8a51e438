/*
 * Checks the hasher against fixed values and then against itself: cutting the input into pieces,
 * writing a 64-bit integer, and finishing midway must each agree with hashing the same bytes at
 * once. Results are compared as hexadecimal text, so a failure shows both hashes in the notation
 * of the expected constants.
 */
#include <cstdint>
#include <string>

#include "selection/siphash.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::siphash13;
using test_runner::SipHasher13;

namespace {

// Yields 16 digits with leading zeros kept, from the highest four bits down: 0x2a becomes
// 0x000000000000002a.
std::string hex(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "0x";
    // The counter must be signed: after shift 0 it becomes -4, which ends the loop.
    for (int shift = 60; shift >= 0; shift -= 4) {
        text += digits[(value >> shift) & 0xf];
    }
    return text;
}

// Byte i has the value i, so a lost, repeated or swapped byte changes the input. The first byte is
// zero, so the length must come from the string and not from a terminator.
std::string counting_bytes(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

void matches_reference_values_with_zero_key() {
    struct Case {
        std::string input;
        std::uint64_t expected;
    };
    // The lengths fall on and between the 8-byte blocks SipHash works in: 8 is one full block, 15
    // is one block and 7 bytes, 20 is two blocks and 4 bytes.
    const Case cases[] = {
        {"", 0xd1fba762150c532cULL},
        {"a", 0x407448d2b89b1813ULL},
        {"abc", 0xc03bc3a0042630f2ULL},
        {counting_bytes(15), 0xf30eb725bb91c9eaULL},
        {std::string(8, '\0'), 0xbd60acb658c79e45ULL},
        {"hello world, siphash", 0x968e813047249cf5ULL},
    };
    for (const Case& c : cases) {
        assert_eq("hash of \"" + c.input + "\": " + hex(siphash13(c.input)),
                  "hash of \"" + c.input + "\": " + hex(c.expected));
    }
}

// Block boundaries must not depend on how the input is cut into writes.
void split_writes_hash_like_one_write() {
    // 37 bytes make four full blocks and 5 bytes over, so cuts fall inside blocks, on their edges
    // and in the tail.
    const std::string input = counting_bytes(37);
    const std::uint64_t whole = siphash13(input);
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        // Cuts at 3 and 8 give pieces of 3, 5 and 29 bytes, where the second write completes the
        // block the first began. Starting at cut makes the middle piece empty once per round; cuts
        // at 0 and 37 do the same for the outer ones.
        for (std::size_t second = cut; second <= input.size(); second += 5) {
            SipHasher13 hasher;
            hasher.write(std::string_view(input).substr(0, cut));
            hasher.write(std::string_view(input).substr(cut, second - cut));
            hasher.write(std::string_view(input).substr(second));
            assert_eq(
                "cuts " + std::to_string(cut) + "," + std::to_string(second) + ": " +
                    hex(hasher.finish()),
                "cuts " + std::to_string(cut) + "," + std::to_string(second) + ": " + hex(whole));
        }
    }
}

void u64_is_written_little_endian() {
    SipHasher13 hasher;
    // The lowest byte, 00, must go in first and 07 last, which is the sequence counting_bytes(8)
    // produces. All eight bytes differ, so another order would feed different input.
    hasher.write_u64_le(0x0706050403020100ULL);
    assert_eq(hex(hasher.finish()), hex(siphash13(counting_bytes(8))));
}

void finish_leaves_the_hasher_usable() {
    SipHasher13 hasher;
    hasher.write("a");
    assert_eq(hex(hasher.finish()), hex(0x407448d2b89b1813ULL));
    // Continues after a finish with one byte pending. The result must be that of "abc", so finish
    // may not leave its padding or final rounds in the running state.
    hasher.write("bc");
    assert_eq(hex(hasher.finish()), hex(0xc03bc3a0042630f2ULL));
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(finish_leaves_the_hasher_usable),
    TEST_RUNNER_UNIT_TEST(matches_reference_values_with_zero_key),
    TEST_RUNNER_UNIT_TEST(split_writes_hash_like_one_write),
    TEST_RUNNER_UNIT_TEST(u64_is_written_little_endian),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
