// A fixture of tests using each form of check a test can reach for (checks
// that keep going, displays of every type, text diffs, tolerances, skips,
// death tests, positions), passing and failing, for the checks of what the
// runner reports about them.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "test_runner/test_runner.hpp"

namespace palette {

// A type with no display of its own: shown by its bytes.
struct Rgb {
    // Three unsigned char members leave no padding, so the bytes shown are exactly r, g and b.
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    bool operator==(const Rgb&) const = default;
};

}  // namespace palette

namespace {

using palette::Rgb;
using test_runner::assert_eq;
using test_runner::expect_eq;
using test_runner::expect_ne;

// A helper that reports failures at its caller's position.
void check_positive(int value, test_runner::CallSite site = test_runner::CallSite::current()) {
    // Zero fails too. The site is passed on because the default argument is evaluated where
    // check_positive is called; without it the failure would be placed here.
    if (value <= 0) {
        test_runner::fail("expected a positive value, got " + std::to_string(value), site);
    }
}

}  // namespace

TEST_RUNNER_TEST(expect_checks_pass) {
    expect_eq(2 + 2, 4);
    expect_ne(std::string("a"), std::string("b"));
    TEST_RUNNER_EXPECT(!test_runner::has_failed());
    test_runner::assert_true(!test_runner::has_failed(), "no check failed");
}

TEST_RUNNER_TEST(expect_checks_keep_going) {
    const std::vector<int> totals{3, 5};
    // Fails: the size is 2. The literal is unsigned to match size() and avoid a mixed-sign
    // comparison.
    expect_eq(totals.size(), 3U);
    TEST_RUNNER_EXPECT(totals[0] > 4);
    expect_ne(totals[1], 5);
    // Holds only because the three checks above failed (2 against 3, 3 > 4, 5 against 5) and were
    // recorded without ending the body.
    test_runner::assert_true(test_runner::has_failed(), "a check has failed");
    std::cout << "the body went on to its end\n";
}

TEST_RUNNER_TEST(expect_then_assert) {
    // The order matters: this failure is recorded and the body goes on, then the assert below (2
    // against 3) ends it before the print.
    expect_eq(std::string("north"), std::string("south"));
    assert_eq(1 + 1, 3);
    std::cout << "never reached\n";
}

TEST_RUNNER_TEST(map_mismatch) {
    const std::map<std::string, int> stock{{"apples", 3}, {"pears", 5}};
    // Only the value under "pears" differs, 4 against 5.
    const std::map<std::string, int> expected{{"apples", 3}, {"pears", 4}};
    assert_eq(stock, expected);
}

TEST_RUNNER_TEST(tuple_and_variant_mismatch) {
    const std::tuple<int, std::string, std::variant<std::monostate, double>> got{1, "one",
                                                                                 std::monostate{}};
    // The string and the variant are spelled out so that make_tuple deduces the same tuple type as
    // got; only the last element differs, monostate against 2.5.
    const auto want =
        std::make_tuple(1, std::string("one"), std::variant<std::monostate, double>(2.5));
    assert_eq(got, want);
}

TEST_RUNNER_TEST(undisplayable_equal) {
    assert_eq(Rgb{1, 2, 3}, Rgb{1, 2, 3});
}

TEST_RUNNER_TEST(undisplayable_mismatch) {
    // Only the last byte differs: ff 00 10 against ff 00 11 in hex.
    assert_eq(Rgb{255, 0, 16}, Rgb{255, 0, 17});
}

TEST_RUNNER_TEST(multiline_text_mismatch) {
    // Four lines with no final newline; only the third differs from the expected text.
    const std::string got =
        "SELECT id, name\nFROM customers\nWHERE region = 'north'\nORDER BY name;";
    const std::string expected =
        "SELECT id, name\nFROM customers\nWHERE region = 'south'\nORDER BY name;";
    assert_eq(got, expected);
}

TEST_RUNNER_TEST(sequence_mismatch) {
    assert_eq(std::vector<int>{1, 2, 3, 4}, std::vector<int>{1, 2, 30, 4});
}

TEST_RUNNER_TEST(tolerances_hold) {
    test_runner::assert_near(3.14159, 3.1416, 1e-4);
    // In binary doubles the sum is 0.30000000000000004, so a plain == would fail here.
    test_runner::assert_float_eq(0.1 + 0.2, 0.3);
    // The difference equals the tolerance, so this passes only if the bound is inclusive.
    test_runner::expect_near(10, 12, 2);
}

TEST_RUNNER_TEST(near_mismatch) {
    test_runner::assert_near(1.5, 1.75, 0.1);
}

TEST_RUNNER_TEST(float_eq_mismatch) {
    test_runner::assert_float_eq(1.0, 1.0001);
}

TEST_RUNNER_TEST(skipped_at_run_time) {
    std::cout << "deciding to skip\n";
    test_runner::skip("no GPU on this machine");
}

TEST_RUNNER_TEST(dies_with_message) {
    test_runner::assert_dies(
        [] {
            // stderr is unbuffered, so the message is out before abort, which need not flush
            // streams.
            std::fputs("fatal: index is corrupt\n", stderr);
            std::abort();
        },
        "index is corrupt");
}

TEST_RUNNER_TEST(exits_with_status) {
    test_runner::assert_exits([] { std::exit(3); }, 3);
}

TEST_RUNNER_TEST(dies_but_returns) {
    // Misses on both counts: the callable returns, and its text is not the expected one.
    test_runner::assert_dies([] { std::fputs("still standing\n", stderr); }, "index is corrupt");
}

TEST_RUNNER_TEST(exits_but_returns) {
    test_runner::assert_exits([] {}, 3);
}

TEST_RUNNER_TEST(throws_column) {
    test_runner::assert_throws<std::runtime_error>([] {});
}

TEST_RUNNER_TEST(helper_column) {
    // No site is given, so the failure is reported at this call.
    check_positive(-2);
}
