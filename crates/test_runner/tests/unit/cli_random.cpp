// Arbitrary argument lists and environment values never crash the parser,
// and whatever it returns stays well formed. Deterministic: a fixed seed and
// a generator of our own, so a failure reproduces everywhere.

#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parse.hpp"
#include "test_runner/table.hpp"
#include "text/utf8.hpp"

using test_runner::fail;

namespace {

// Builds random argument lists and environment maps out of fixed fragments and raw bytes, gives
// each pair to parse_options and checks the alternative that comes back. One Random is handed by
// reference through the helpers, so a draw added, removed or moved anywhere changes the cases
// after it. Outcomes are counted by variant index during the loop, and the counts are judged once
// it ends.
constexpr std::uint64_t seed = 0x5eed'c11e'0000'0001;
constexpr int iterations = 200'000;

// splitmix64
struct Random {
    // Moves only by a fixed odd step and wraps modulo 2^64, so it visits all 2^64 values before it
    // repeats. The mixing in next() works on a copy.
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must not be 0, hence the size() + 1 where a list may be empty.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <std::size_t N>
    std::string_view pick(const std::array<std::string_view, N>& items) {
        return items[below(N)];
    }
};

// 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer holds. The byte ff never
// occurs in UTF-8, while c3 a9 is a valid two-byte character. Keep the array's size equal to the
// entries: a larger one would silently add empty fragments.
constexpr std::array<std::string_view, 52> fragments = {
    "--include-ignored",
    "--ignored",
    "--force-run-in-process",
    "--exclude-should-fail",
    "--test",
    "--bench",
    "--list",
    "--fail-fast",
    "-h",
    "--help",
    "--logfile",
    "--no-capture",
    "--nocapture",
    "--test-threads",
    "--skip",
    "-q",
    "--quiet",
    "--exact",
    "--color",
    "--format",
    "--show-output",
    "-U",
    "--report-time",
    "--ensure-time",
    "--shuffle",
    "--shuffle-seed",
    "unstable-options",
    "json",
    "junit",
    "pretty",
    "terse",
    "auto",
    "always",
    "never",
    "0",
    "1",
    "+",
    "-",
    "--",
    "=",
    "--=",
    "-Uunstable-options",
    "-qh",
    "-hU",
    "18446744073709551616",
    "-1",
    "x",
    "",
    "--U",
    "-Q",
    "\xff",
    "\xc3\xa9",
};

constexpr std::array<std::string_view, 4> joiners = {"", "=", "-", ","};

// Values are drawn without regard to the variable, so a thread count may get "a,500". The pairs
// come both rising (5,10) and falling (800,300).
constexpr std::array<std::string_view, 12> env_values = {
    "",
    "0",
    "1",
    "300",
    "a,500",
    "800,300",
    "5,10",
    "+1,+2",
    "\xff",
    ",",
    "18446744073709551616,1",
    "7",
};

constexpr std::array<std::string_view, 9> env_names = {
    "TEST_ALLOW_UNSTABLE", "TEST_NOCAPTURE", "TEST_SHUFFLE",
    "TEST_SHUFFLE_SEED",   "TEST_TIME_UNIT", "TEST_TIME_INTEGRATION",
    "TEST_TIME_DOCTEST",   "TEST_THREADS",   "MIN_STACK",
};

// Zero to five bytes of any value, NUL and broken UTF-8 included.
std::string random_bytes(Random& random) {
    std::string bytes(random.below(6), '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random.below(256));
    }
    return bytes;
}

// Cases 0 to 3 take one draw in eight each; 4 to 7 fall to the default, so half of the arguments
// are a single plain fragment.
std::string random_argument(Random& random) {
    switch (random.below(8)) {
        case 0:
            return random_bytes(random);
        case 1:  // two fragments glued, as in "--format=json" or "-qU..."
            return std::string(random.pick(fragments)) + std::string(random.pick(joiners)) +
                   std::string(random.pick(fragments));
        case 2:
            return "-" + random_bytes(random);
        case 3:
            return "--" + random_bytes(random);
        default:
            return std::string(random.pick(fragments));
    }
}

std::string random_value(Random& random) {
    if (random.below(4) == 0) {
        return random_bytes(random);
    }
    return std::string(random.pick(env_values));
}

// Text is valid when the lossy conversion has nothing to replace and gives the same bytes back.
bool is_text(std::string_view bytes) {
    return test_runner::utf8_lossy(bytes) == bytes;
}

// Only the beginnings are fixed, since the rest of a message may vary. An empty entry here would
// match every message and disable the check.
constexpr std::array<std::string_view, 15> error_starts = {
    "Unrecognized option: '",
    "Argument to option '",
    "Option '",
    "the option `U` is only accepted when TEST_ALLOW_UNSTABLE is set",
    "Unrecognized option to `U`",
    "The \"",
    "argument for --shuffle-seed must be a number (error: ",
    "the options --include-ignored and --ignored are mutually exclusive",
    "argument for --test-threads must be a number > 0 (error: ",
    "argument for --test-threads must not be 0",
    "argument for --color must be auto, always, or never (was ",
    "argument for --format must be pretty, terse, json or junit (was ",
    "Duration ",  // fatal errors from here on
    "Test execution warn time should be less or equal to the critical time",
    "TEST_SHUFFLE_SEED is `",
};

bool known_message(std::string_view message) {
    for (const auto start : error_starts) {
        if (message.starts_with(start)) {
            return true;
        }
    }
    return false;
}

// Brackets keep an empty argument visible, as [].
std::string show(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& arg : args) {
        out += " [" + test_runner::utf8_lossy(arg) + "]";
    }
    return out;
}

void random_command_lines_stay_well_formed() {
    Random random{seed};
    // Indexed by the result's variant index, so its size and the labels printed at the end must
    // follow the order of the alternatives.
    std::array<int, 4> kinds = {};
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) {
        std::vector<std::string> args;
        const std::size_t count = random.below(8);
        for (std::size_t k = 0; k < count; ++k) {
            args.push_back(random_argument(random));
        }
        // Most checks lie behind the unstable switch: open it often.
        if (random.below(3) == 0) {
            // The position may also be the end, so an empty list works: below(1) is 0. It can also
            // fall between an option and its value.
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(random.below(args.size() + 1)),
                        "-Uunstable-options");
        }
        std::map<std::string, std::string, std::less<>> vars;
        for (const auto name : env_names) {
            if (random.below(3) == 0) {
                vars.emplace(name, random_value(random));
            }
        }
        // vars is moved from here, so the failure messages below can show only the arguments.
        const auto result =
            test_runner::parse_options(args, test_runner::Environment::of(std::move(vars)));
        ++kinds[result.index()];
        std::string_view message;
        if (const auto* error = std::get_if<test_runner::CliError>(&result)) {
            message = error->message;
        } else if (const auto* fatal = std::get_if<test_runner::FatalError>(&result)) {
            message = fatal->message;
        } else if (const auto* help = std::get_if<test_runner::HelpRequest>(&result)) {
            // The expected name is the first argument after the insertion above, which may itself
            // be "-Uunstable-options".
            if (help->program != (args.empty() ? "..." : args.front())) {
                fail("help for the wrong program:" + show(args));
            }
        } else {
            const auto& options = std::get<test_runner::RunOptions>(result);
            if (options.test_threads == std::size_t{0}) {
                fail("a thread count of 0 was accepted:" + show(args));
            }
            // Equal limits pass; only a critical time below the warn time fails.
            if (options.time_options && options.time_options->integration.critical <
                                            options.time_options->integration.warn) {
                fail("critical below warn accepted:" + show(args));
            }
        }
        // Arguments can hold broken UTF-8, so a message that quoted one raw would fail is_text.
        if (!message.empty() && (!is_text(message) || !known_message(message))) {
            fail("unexpected message \"" + test_runner::utf8_lossy(message) + "\" for" +
                 show(args));
        }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::cout << iterations << " argument lists in " << elapsed.count() << " ms: " << kinds[0]
              << " options, " << kinds[1] << " help, " << kinds[2] << " errors, " << kinds[3]
              << " fatal\n";
    // The vocabulary must reach every kind of outcome, or the test has gone blind.
    for (const int kind : kinds) {
        // With 200,000 iterations the floor is 200 for each kind, and it scales with the iteration
        // count.
        if (kind < iterations / 1000) {
            fail("an outcome kind was hardly ever reached");
        }
    }
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(random_command_lines_stay_well_formed),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
