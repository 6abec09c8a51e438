/*
 * Checks the seeded shuffle and the hash of test names that feeds it. Each test shuffles a fresh
 * copy of the fixture table, or a prefix of it, and the result is turned back into table positions
 * or names for comparison. Together they pin two exact orders, and check that a seed repeats its
 * order, that seeds differ from one another, and that no test is lost or doubled. The seeds are
 * fixed, so a run gives the same result each time.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "selection/shuffle.hpp"
#include "selection_fixture_table.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::TestDescriptor;

namespace {

// Positions 1..14 of the fixture table, in the shuffled order.
std::vector<std::string> shuffled_numbers(std::vector<TestDescriptor> tests, std::uint64_t seed) {
    // Reorders the vector in place; it is a by-value parameter, so the caller's list keeps its
    // order.
    test_runner::shuffle_tests(tests, seed);
    std::vector<std::string> numbers;
    for (const TestDescriptor& test : tests) {
        // The lookup goes by name, so names in the table must be unique. A name that is not there
        // would yield end() and thus the number 15, which no expected order contains.
        const auto it =
            std::find_if(selection_fixture::table.begin(), selection_fixture::table.end(),
                         [&](const TestDescriptor& entry) { return entry.name == test.name; });
        numbers.push_back(std::to_string(it - selection_fixture::table.begin() + 1));
    }
    return numbers;
}

// Gives every call its own copy in table order, since the shuffle works on the vector it is given.
std::vector<TestDescriptor> fixture() {
    return {selection_fixture::table.begin(), selection_fixture::table.end()};
}

// Pinned so that any change of hash, kind tag or swap rule shows up; the
// values were checked against an independent implementation of the steps.
void pins_the_order_of_two_seeds() {
    // Read as positions: 13 first means slow::over_a_minute runs first, then 5,
    // failing::throws_exception. Renaming a fixture entry alters the names hash, so these lists
    // would have to be pinned anew.
    assert_eq(shuffled_numbers(fixture(), 7),
              std::vector<std::string>{"13", "5", "6", "14", "11", "4", "1", "12", "3", "10", "2",
                                       "7", "8", "9"});
    assert_eq(shuffled_numbers(fixture(), 42),
              std::vector<std::string>{"11", "8", "13", "5", "12", "6", "7", "2", "1", "14", "3",
                                       "10", "4", "9"});
}

void same_seed_gives_same_order() {
    // Includes both ends of the seed range, 0 and 2^64-1, where arithmetic on the seed could wrap.
    for (std::uint64_t seed : {0ULL, 1ULL, 7ULL, ~0ULL}) {
        assert_eq(shuffled_numbers(fixture(), seed), shuffled_numbers(fixture(), seed));
    }
}

void different_seeds_give_different_orders() {
    std::set<std::vector<std::string>> orders;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        // The set drops repeated orders, so its size falls below 50 as soon as two seeds agree.
        // There are 1225 pairs of seeds against about 87 billion orders, so a chance match is very
        // unlikely.
        orders.insert(shuffled_numbers(fixture(), seed));
    }
    // 14! orders: 50 seeds colliding at all would point to a seed being ignored.
    assert_eq(orders.size(), std::size_t{50});
    assert_true(shuffled_numbers(fixture(), 7) != shuffled_numbers(fixture(), 8),
                "seed 7 and seed 8 differ");
}

void every_order_is_a_permutation() {
    // Starts at 0 and 1, where there is nothing to swap, and ends with the whole table: 15 sizes
    // with 20 seeds each.
    for (std::size_t size = 0; size <= selection_fixture::table.size(); ++size) {
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            std::vector<TestDescriptor> tests(selection_fixture::table.begin(),
                                              selection_fixture::table.begin() + size);
            // Spreads the small loop values over all 64 bits. The product wraps modulo 2^64, and
            // since the factor is odd, the 20 seeds stay distinct; 0 remains 0.
            test_runner::shuffle_tests(tests, seed * 0x9e3779b97f4a7c15ULL);
            std::vector<std::string> names;
            for (const TestDescriptor& test : tests) {
                names.emplace_back(test.name);
            }
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected;
            // The expected names are taken straight from the table and not sorted, while the
            // shuffled ones are. This holds only as long as the table itself is in ascending order
            // of name.
            for (std::size_t i = 0; i < size; ++i) {
                expected.emplace_back(selection_fixture::table[i].name);
            }
            assert_eq(names, expected);
        }
    }
}

// The names enter the generator, so the same seed orders another set of
// tests independently rather than reusing the same swaps.
void names_hash_depends_on_every_name_and_the_count() {
    const std::vector<TestDescriptor> all = fixture();
    const std::uint64_t base = test_runner::names_hash(all);
    std::vector<TestDescriptor> renamed = all;
    // Index 13 is entry 14. The new name has the same length and differs in one digit, so neither
    // length nor count can explain a changed hash, and a hash that stopped before the last test
    // would be caught.
    renamed[13].name = "slow::sleeps_301ms";
    assert_true(test_runner::names_hash(renamed) != base, "renamed last test changes the hash");
    std::vector<TestDescriptor> shorter(all.begin(), all.end() - 1);
    assert_true(test_runner::names_hash(shorter) != base, "dropping a test changes the hash");
    // The terminator keeps "ab"+"c" apart from "a"+"bc".
    std::vector<TestDescriptor> left = {all[0], all[1]};
    // Both lists start as the same two entries, so count, kinds and the joined text "abc" agree,
    // and the point where the names divide is all that differs.
    std::vector<TestDescriptor> right = left;
    left[0].name = "ab";
    left[1].name = "c";
    right[0].name = "a";
    right[1].name = "bc";
    assert_true(test_runner::names_hash(left) != test_runner::names_hash(right),
                "name boundaries are part of the hash");
}

constexpr TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(different_seeds_give_different_orders),
    TEST_RUNNER_UNIT_TEST(every_order_is_a_permutation),
    TEST_RUNNER_UNIT_TEST(names_hash_depends_on_every_name_and_the_count),
    TEST_RUNNER_UNIT_TEST(pins_the_order_of_two_seeds),
    TEST_RUNNER_UNIT_TEST(same_seed_gives_same_order),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
