// Every way to declare tests beyond TEST_RUNNER_TEST, for the tests that run
// this executable from outside: fixtures, a table of cases, a typed test,
// suites and tags.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "test_runner/test_runner.hpp"

using test_runner::assert_eq;

namespace {

// Opens a file of its own for each test and removes it afterwards; the
// path goes to standard output so that a caller can see it is gone.
class TempFile {
  protected:
    void set_up() {
        // Tests run side by side: two must never share a file.
        static std::atomic<int> count = 0;
        path = std::filesystem::temp_directory_path() /
               ("forms_fixture_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
        file.open(path);
        std::printf("temp file: %s\n", path.string().c_str());
    }
    void tear_down() {
        file.close();
        std::filesystem::remove(path);
    }

    std::filesystem::path path;
    std::ofstream file;
};

TEST_RUNNER_FIXTURE_TEST(TempFile, writes_to_its_file) {
    file << "ledger";
    TEST_RUNNER_ASSERT(std::filesystem::exists(path));
}

TEST_RUNNER_FIXTURE_TEST(TempFile, fails_with_its_file_open) {
    TEST_RUNNER_ASSERT(file.is_open());
    test_runner::fail("the body failed");
}

struct NoDatabase {
    static void set_up_suite() { throw std::runtime_error("no database to connect to"); }
};

TEST_RUNNER_FIXTURE_TEST(NoDatabase, reads_a_row, test_runner::tags("db")) {}

TEST_RUNNER_FIXTURE_TEST(NoDatabase, writes_a_row, test_runner::tags("db", "slow")) {}

// A test of the same name on another fixture: a test of its own.
struct Cache {
    std::string row = "cached";
};

TEST_RUNNER_FIXTURE_TEST(Cache, reads_a_row) {
    assert_eq(row, std::string("cached"));
}

// However many threads reach it at once, the suite's set-up runs once.
struct CountedSuite {
    static inline std::atomic<int> set_ups = 0;
    static void set_up_suite() {
        ++set_ups;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

TEST_RUNNER_FIXTURE_TEST(CountedSuite, sets_up_once_a) {
    assert_eq(set_ups.load(), 1);
}

TEST_RUNNER_FIXTURE_TEST(CountedSuite, sets_up_once_b) {
    assert_eq(set_ups.load(), 1);
}

TEST_RUNNER_FIXTURE_TEST(CountedSuite, sets_up_once_c) {
    assert_eq(set_ups.load(), 1);
}

// The tear-down's failure comes after the body's.
struct FailingTearDown {
    void tear_down() { test_runner::fail("the tear-down failed"); }
};

TEST_RUNNER_FIXTURE_TEST(FailingTearDown, fails_twice) {
    test_runner::fail("the body failed");
}

struct MoneyCase {
    std::string_view name;
    std::string_view text;
    long cents;
};

long parse_cents(std::string_view text) {
    long units = 0;
    long cents = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        units = units * 10 + (text[i] - '0');
    }
    if (i < text.size()) {
        for (std::size_t digits = 0; digits < 2; ++digits) {
            cents = cents * 10 + (i + 1 + digits < text.size() ? text[i + 1 + digits] - '0' : 0);
        }
    }
    return units * 100 + cents;
}

constexpr MoneyCase money_cases[] = {{"zero", "0", 0},
                                     {"cents", "0.05", 5},
                                     {"units", "12", 1200},
                                     {"both", "3.25", 325},
                                     {"rounding", "0.999", 100}};

TEST_RUNNER_TEST_CASES(parses_money, money_cases, c) {
    assert_eq(parse_cents(c.text), c.cents);
}

TEST_RUNNER_TYPED_TEST(adds_up, T, int, long, double) {
    const T one = 1;
    assert_eq(one + one, T{2});
}

TEST_RUNNER_TYPED_TEST_WITH(scales, T, (int, double), test_runner::tags("math")) {
    assert_eq(T{3} * T{2}, T{6});
}

}  // namespace

TEST_RUNNER_SUITE(vault) {
    TEST_RUNNER_TEST(opens) {}
}  // namespace vault

namespace ledger {
namespace {

TEST_RUNNER_TEST(opens, test_runner::tags("slow")) {}

// An anonymous namespace between named ones drops out of the name.
namespace audit {
TEST_RUNNER_TEST(balances) {}
}  // namespace audit

}  // namespace
}  // namespace ledger

// A name written as a string: spaces and signs become one `_` each.
TEST_RUNNER_SUITE(words) {
    TEST_RUNNER_TEST("adds two numbers, as written") {
        assert_eq(1 + 1, 2);
    }
}  // namespace words
