// Hostile inputs for the description reader and the string expander: every
// prefix of real descriptions, random mutations of them and random bytes.
// Passing means no crash, no sanitizer report and bounded output.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/files.hpp"
#include "terminal/colour.hpp"
#include "terminal/param_string.hpp"
#include "terminal_support.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_true;

namespace {

// A fixed-seed generator, so every run tries the same inputs.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Steps the state by an odd constant, so it passes through all 2^64 values before repeating
    // and any seed will do, 0 included. The shifts and multiplications then mix a copy, leaving
    // the state itself a plain counter. Unsigned overflow wraps and is intended.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. A bound of 0 gives 0 instead of dividing by zero, but 0 is no valid
    // index into an empty container, so callers that index check for that themselves.
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : next() % bound; }
    char byte() { return static_cast<char>(next() & 0xff); }

  private:
    std::uint64_t state_;
};

// small has a delay mark, conditionals and string parameters. big has 16777216 colours, too many
// for the 16-bit numbers of the older compiled format, and a setaf in three tiers: 3 gives
// ESC[33m, 9 gives ESC[91m, 200 gives ESC[38;5;200m.
constexpr const char* sources =
    "small|small test terminal,\n"
    "\tcolors#8, pairs#64, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, sgr0=\\E[0m$<2>,\n"
    "\tsgr=\\E[0%?%p6%t;1%;%?%p2%t;4%;%?%p1%p3%|%t;7%;m,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, XT, Ms=\\E]52;%p1%s;%p2%s\\007, U8#1,\n"
    "big|big test terminal,\n"
    "\tcolors#0x1000000, pairs#0x10000,\n"
    "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m,\n"
    "\tsetab=\\E[48;5;%p1%dm, op=\\E[39;49m,\n";

std::vector<std::string> seed_descriptions(const test_support::TempDir& dir) {
    terminal_test::compile_description(dir.path(), sources);
    std::vector<std::string> seeds = {test_support::read_file(dir.path() + "/s/small"),
                                      test_support::read_file(dir.path() + "/b/big")};
    const auto read = test_runner::FileReader(test_runner::platform::read_file);
    for (const char* term : {"xterm-256color", "linux"}) {
        // The system's descriptions are optional: where one is not installed it is skipped, and
        // the two compiled above still serve as seeds.
        if (auto bytes = test_runner::find_terminfo_file(
                test_runner::Environment::of({{"TERM", term}}), read)) {
            seeds.push_back(std::move(*bytes));
        }
    }
    return seeds;
}

// Runs the reader and, on success, everything that consumes its result.
std::size_t exercise(const std::string& bytes, Random& random) {
    // Refused bytes return here before any random draw, while accepted ones draw below. The
    // generator is shared with the caller, so changing the draws here changes the inputs that
    // follow.
    const auto info = test_runner::parse_terminfo(bytes);
    if (!info) {
        return 0;
    }
    std::size_t produced = test_runner::palette_from_terminfo(*info).reset.size();
    // Numbers and text are mixed on purpose, so a string may meet a parameter of the wrong kind, a
    // negative one or one far out of range.
    const std::vector<test_runner::ParamValue> params = {
        static_cast<std::int32_t>(random.next()), std::int32_t{1}, std::string("text"),
        std::int32_t{-1}, static_cast<std::int32_t>(random.below(300))};
    // Up to three picks, possibly the same one twice. Absent capabilities are passed over.
    for (int i = 0; i < 3 && !info->strings.empty(); ++i) {
        if (const auto& text = info->strings[random.below(info->strings.size())]) {
            const std::string out = test_runner::expand_param_string(*text, params);
            if (out.size() > test_runner::max_expansion_size) {
                test_runner::fail("expansion over the cap");
            }
            produced += out.size();
        }
    }
    return produced;
}

void mutate(std::string& bytes, Random& random) {
    const std::size_t edits = 1 + random.below(8);
    // One to eight edits, so the damage adds up. Out of five draws two overwrite a byte, one hits
    // the header, one inserts and one erases.
    for (std::size_t e = 0; e < edits; ++e) {
        switch (random.below(5)) {
            case 0:
            case 1:
                if (!bytes.empty()) {
                    bytes[random.below(bytes.size())] = random.byte();
                }
                break;
            case 2:  // a header field set to an extreme value
                if (bytes.size() >= 12) {
                    // The offset is 2, 4, 6, 8 or 10: the five 16-bit header fields after the
                    // magic number, low byte first. The high byte decides the size: with a low
                    // byte of 0x10, 0x7f makes 32528 and 0xff makes -240 when read as signed.
                    const std::size_t field = 2 + 2 * random.below(5);
                    const char extremes[] = {'\x00', '\x7f', '\x80', '\xff'};
                    bytes[field] = random.byte();
                    bytes[field + 1] = extremes[random.below(4)];
                }
                break;
            case 3:
                // The bound is one past the size so that a byte can also be appended, which works
                // on an empty string too.
                bytes.insert(random.below(bytes.size() + 1), 1, random.byte());
                break;
            default:
                if (!bytes.empty()) {
                    // Takes out 1 to 16 bytes; erase stops at the end of the string when fewer are
                    // left.
                    bytes.erase(random.below(bytes.size()), 1 + random.below(16));
                }
                break;
        }
    }
}

void reader_survives_hostile_descriptions() {
    test_support::TempDir dir;
    const auto seeds = seed_descriptions(dir);
    Random random(0x7465726d696e666fULL);
    const auto started = std::chrono::steady_clock::now();
    std::size_t inputs = 0;
    std::size_t parsed = 0;
    const auto run = [&](const std::string& bytes) {
        ++inputs;
        parsed += test_runner::parse_terminfo(bytes).has_value() ? 1 : 0;
        (void)exercise(bytes, random);
    };
    for (const std::string& seed : seeds) {
        // Runs from the empty string up to and including the whole seed, so a seed of n bytes
        // gives n + 1 inputs.
        for (std::size_t length = 0; length <= seed.size(); ++length) {
            run(seed.substr(0, length));
        }
    }
    constexpr std::size_t mutated_and_random = 100000;
    // Fills the total up to 100000: after 5000 prefixes there are 75000 mutations, then 20000
    // random inputs. The min keeps the unsigned subtraction from wrapping; with 80000 prefixes or
    // more no mutations are made.
    const std::size_t mutated =
        mutated_and_random - 20000 - std::min(inputs, mutated_and_random - 20000);
    for (std::size_t i = 0; i < mutated; ++i) {
        // A fresh copy each time, so edits do not pile up across inputs.
        std::string bytes = seeds[random.below(seeds.size())];
        mutate(bytes, random);
        run(bytes);
    }
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(random.below(700), '\0');
        for (char& c : bytes) {
            c = random.byte();
        }
        // Half of them get a valid magic number so the sizes are read.
        if (bytes.size() >= 2 && i % 2 == 0) {
            // Multiples of 4 get the magic of the format with 16-bit numbers, the other even
            // rounds that of the one with 32-bit numbers.
            bytes[0] = i % 4 == 0 ? '\x1a' : '\x1e';
            bytes[1] = i % 4 == 0 ? '\x01' : '\x02';
        }
        run(bytes);
    }
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    // Through std::cout, so the runner captures it with the test's output.
    std::cout << inputs << " descriptions (" << parsed << " parsed) in " << elapsed.count()
              << "s\n";
    // A reader that accepted everything, or nothing, would not be reading.
    assert_true(parsed > 0, "some mutated descriptions still parse");
    assert_true(parsed < inputs, "some descriptions are refused");
}

void expander_survives_random_strings() {
    // Repeated characters are weights: % stands here eight times and p four, so that sequences
    // such as %p1 come up often.
    constexpr std::string_view alphabet =
        "%%%%%%%%pppp1234569{}}''??tte;;PPggaZ-+*/m&|^=><!~AOdoxXsc:#. 0123456789ilz\x1b[";
    Random random(0x6578706164ULL);
    const auto started = std::chrono::steady_clock::now();
    constexpr int count = 100000;
    for (int i = 0; i < count; ++i) {
        std::string format(random.below(80), '\0');
        for (char& c : format) {
            c = alphabet[random.below(alphabet.size())];
        }
        // The third value is the smallest 32-bit integer, written as a subtraction because its
        // digits alone do not fit an int. Negating it or dividing it by -1 would overflow, and the
        // 0 offers a zero divisor.
        const std::vector<test_runner::ParamValue> params = {
            static_cast<std::int32_t>(random.next()), std::string(random.below(40), 'x'),
            std::int32_t{-2147483647 - 1}, std::int32_t{0}};
        const std::string out = test_runner::expand_param_string(format, params);
        if (out.size() > test_runner::max_expansion_size) {
            test_runner::fail("expansion over the cap for " + terminal_test::escaped(format));
        }
        (void)test_runner::remove_padding(format);
    }
    // The time is printed for information and not checked, so a slow machine does not fail the
    // test.
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    std::cout << count << " strings expanded in " << elapsed.count() << "s\n";
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(reader_survives_hostile_descriptions),
    TEST_RUNNER_UNIT_TEST(expander_survives_random_strings),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
