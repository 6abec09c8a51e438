/*
 * Runs select_tests on the fixture table and checks which tests stay, in what order, with which
 * seed and how many threads. Options are built per test and, where a variable matters, first pass
 * through the parse-time environment reader; the clock and processor count come from a fake
 * machine. The outcome is a plan or a fatal error, and helpers turn either into short text for
 * comparison. The fakes count or record their reads through shared pointers, so tests can also
 * check that a source was left alone.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/run_environment.hpp"
#include "selection/select.hpp"
#include "selection/thread_count.hpp"
#include "selection_fixture_table.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::FatalError;
using test_runner::IgnoredMode;
using test_runner::RunOptions;
using test_runner::SelectionContext;
using test_runner::TestPlan;

namespace {

// An environment that remembers which variables were asked for.
struct RecordingEnv {
    // The transparent comparison lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> values;
    // Shared, because the environment holds a copy of the lambda: what that copy records must be
    // visible here. Copies of this struct share the same record too.
    std::shared_ptr<std::vector<std::string>> reads = std::make_shared<std::vector<std::string>>();

    [[nodiscard]] test_runner::Environment environment() const {
        return test_runner::Environment{
            [vars = values, log = reads](std::string_view name) -> std::optional<std::string> {
                // Recorded before the lookup, so asking for an unset variable counts as a read
                // too.
                log->emplace_back(name);
                const auto it = vars.find(name);
                return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
            }};
    }
};

// Stands in for the clock and processor count. context() copies both values, so a test that
// changes a field must call it again; the read counter is shared and keeps counting across
// contexts.
struct FakeMachine {
    std::optional<std::uint64_t> time_ns = 1'000;
    std::size_t processors = 2;
    std::shared_ptr<int> clock_reads = std::make_shared<int>(0);

    [[nodiscard]] SelectionContext context() const {
        return SelectionContext{[time = time_ns, reads = clock_reads] {
                                    // Counts the attempt even when the clock has no time to give.
                                    ++*reads;
                                    return time;
                                },
                                [n = processors] { return n; }};
    }
};

// The options as parsing leaves them after reading `env`.
RunOptions read_env(RunOptions options, const RecordingEnv& env) {
    // Works on the by-value copy, so a caller can reuse its options for another environment. A
    // malformed TEST_THREADS is not expected to be reported here: the thread tests pass such
    // values through and meet the error in select_tests.
    if (auto error = test_runner::detail::read_run_environment(options, env.environment())) {
        test_runner::fail("unexpected error: " + error->message);
    }
    return options;
}

bool was_read(const RecordingEnv& env, std::string_view name) {
    return std::find(env.reads->begin(), env.reads->end(), name) != env.reads->end();
}

// For tests that expect a plan: a fatal error fails the test with its message instead of surfacing
// as a wrong variant access.
TestPlan select_ok(const RunOptions& options, const SelectionContext& context) {
    auto result = test_runner::select_tests(selection_fixture::table, options, context);
    if (auto* error = std::get_if<FatalError>(&result)) {
        test_runner::fail("unexpected fatal error: " + error->message);
    }
    return std::get<TestPlan>(std::move(result));
}

std::string fatal_message(const RunOptions& options, const SelectionContext& context) {
    auto result = test_runner::select_tests(selection_fixture::table, options, context);
    if (const auto* error = std::get_if<FatalError>(&result)) {
        return error->message;
    }
    // A plan where an error was expected becomes this text, so the caller's comparison fails and
    // shows what happened.
    return "(no fatal error)";
}

// Gives a missing seed a text of its own, distinct from seed 0.
std::string seed_text(std::optional<std::uint64_t> seed) {
    return seed ? std::to_string(*seed) : "none";
}

// Table positions 1..14, with "i" after a test whose ignore flag is set.
std::string describe(const TestPlan& plan) {
    // Each number is followed by a space, so tests 6 and 8 with one filtered out, 6 being ignored,
    // read "6i 8 | filtered out 1". An empty plan starts directly at the bar. A name missing from
    // the table adds nothing.
    std::string text;
    for (const auto& test : plan.tests) {
        for (std::size_t i = 0; i < selection_fixture::table.size(); ++i) {
            if (selection_fixture::table[i].name == test.name) {
                text += std::to_string(i + 1) + (test.ignore ? "i " : " ");
            }
        }
    }
    return text + "| filtered out " + std::to_string(plan.filtered_out);
}

void selects_by_filters_skips_and_modes() {
    struct Case {
        const char* label;
        RunOptions options;
        const char* expected;
    };
    // Starts from default options and applies one change, so a case states just what differs from
    // an ordinary run.
    auto with = [](auto change) {
        RunOptions options;
        change(options);
        return options;
    };
    const Case cases[] = {
        {"no options", {}, "1 2 3 4 5 6i 7i 8 9 10 11 12 13i 14 | filtered out 0"},
        {"substring filter", with([](RunOptions& o) { o.filters = {"capture"}; }),
         "1 2 | filtered out 12"},
        {"any of two filters", with([](RunOptions& o) {
             // One matching filter is enough to keep a test. The result follows the table, not the
             // filters: slow is named first, yet 1 and 2 lead.
             o.filters = {"slow", "capture"};
         }),
         "1 2 13i 14 | filtered out 10"},
        {"filter matching nothing", with([](RunOptions& o) { o.filters = {"nothing"}; }),
         "| filtered out 14"},
        {"empty filter matches all", with([](RunOptions& o) { o.filters = {""}; }),
         "1 2 3 4 5 6i 7i 8 9 10 11 12 13i 14 | filtered out 0"},
        {"exact whole name", with([](RunOptions& o) {
             // With exact set, the name must equal the filter; 13 other tests go.
             o.filters = {"integration_passes"};
             o.exact = true;
         }),
         "8 | filtered out 13"},
        {"exact needs the whole name", with([](RunOptions& o) {
             // One is a mere prefix and the other lacks the final letter of entry 14, so neither
             // equals a name.
             o.filters = {"capture", "slow::sleeps_300m"};
             o.exact = true;
         }),
         "| filtered out 14"},
        {"skip", with([](RunOptions& o) { o.skip = {"should_fail"}; }),
         "1 2 3 4 5 6i 7i 8 13i 14 | filtered out 4"},
        {"skip twice", with([](RunOptions& o) {
             // Any one skip is enough to drop a test: slow removes 13 and 14, failing removes 4
             // and 5.
             o.skip = {"slow", "failing"};
         }),
         "1 2 3 6i 7i 8 9 10 11 12 | filtered out 4"},
        {"filter then skip", with([](RunOptions& o) {
             // The filter drops 3 and 8, whose names have no "::", and the skip then drops 6 and
             // 7, giving 4 in all.
             o.filters = {"::"};
             o.skip = {"ignored"};
         }),
         "1 2 4 5 9 10 11 12 13i 14 | filtered out 4"},
        {"exact skip needs the whole name", with([](RunOptions& o) {
             // exact governs skips as well as filters: "slow" is no whole name and removes
             // nothing, so 8 alone goes.
             o.skip = {"slow", "integration_passes"};
             o.exact = true;
         }),
         "1 2 3 4 5 6i 7i 9 10 11 12 13i 14 | filtered out 1"},
        {"exclude should-fail", with([](RunOptions& o) { o.exclude_should_fail = true; }),
         "1 2 3 4 5 6i 7i 8 13i 14 | filtered out 4"},
        {"include ignored", with([](RunOptions& o) { o.ignored = IgnoredMode::include; }),
         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 | filtered out 0"},
        {"only ignored", with([](RunOptions& o) { o.ignored = IgnoredMode::only; }),
         "6 7 13 | filtered out 11"},
        {"only ignored with a filter", with([](RunOptions& o) {
             // Filter and mode must both hold: slow matches 13 and 14, but 14 is not marked
             // ignored. The flag of 13 is cleared, hence no "i".
             o.ignored = IgnoredMode::only;
             o.filters = {"slow"};
         }),
         "13 | filtered out 13"},
        {"only ignored, skip and exclude", with([](RunOptions& o) {
             // The mode leaves 6, 7 and 13, and the skip takes 7. Entries 9 to 12 fail both the
             // mode and the should-fail rule but are counted once, so 14 less 2 kept gives 12.
             o.ignored = IgnoredMode::only;
             o.skip = {"without"};
             o.exclude_should_fail = true;
         }),
         "6 13 | filtered out 12"},
    };
    const FakeMachine machine;
    for (const Case& c : cases) {
        assert_eq(std::string(c.label) + ": " + describe(select_ok(c.options, machine.context())),
                  std::string(c.label) + ": " + c.expected);
    }
}

// Clearing the flag must not lose the message: the JSON listing still shows it.
void cleared_ignore_flag_keeps_the_message() {
    RunOptions options;
    options.ignored = IgnoredMode::include;
    // Matches entry 6 alone, since ignored::without_message has no underscore after "with".
    options.filters = {"ignored::with_message"};
    const TestPlan plan = select_ok(options, FakeMachine{}.context());
    assert_eq(plan.tests.size(), std::size_t{1});
    assert_eq(plan.tests[0].ignore, false);
    // Converts both sides to an optional string, so a lost message would compare as empty against
    // a value.
    assert_eq(std::optional<std::string>(plan.tests[0].ignore_message),
              std::optional<std::string>("needs a database"));
}

void shuffles_with_the_given_seed_without_reading_the_clock() {
    RunOptions options;
    options.shuffle = true;
    options.shuffle_seed = 7;
    // Leaves 9 to 12, which the shuffle then orders by themselves. Picking these four out of the
    // whole table's order for seed 7 would give 11 12 10 9 instead, so the expected text shows
    // that filtering comes first.
    options.filters = {"should_fail"};
    const FakeMachine machine;
    const TestPlan plan = select_ok(options, machine.context());
    assert_eq(describe(plan), std::string("11 12 9 10 | filtered out 10"));
    assert_eq(seed_text(plan.shuffle_seed), std::string("7"));
    // The order alone could not reveal a needless clock read; the counter does.
    assert_eq(*machine.clock_reads, 0);
}

void shuffle_without_seed_uses_the_clock() {
    RunOptions options;
    options.shuffle = true;
    FakeMachine machine;
    // The clock value becomes the seed unchanged, and the plan carries it, so the same order can
    // be asked for again.
    machine.time_ns = 123;
    const TestPlan plan = select_ok(options, machine.context());
    assert_eq(seed_text(plan.shuffle_seed), std::string("123"));
    assert_eq(describe(plan), std::string("12 4 13i 7i 2 11 6i 14 8 9 3 10 5 1 | filtered out 0"));

    // A clock that gives no time is fatal here, since there is no other source for a seed. The new
    // context below is needed to pick up this change.
    machine.time_ns = std::nullopt;
    assert_eq(fatal_message(options, machine.context()), std::string("Failed to get system time"));
}

void no_shuffle_keeps_table_order_and_no_seed() {
    const FakeMachine machine;
    const TestPlan plan = select_ok(RunOptions{}, machine.context());
    assert_eq(seed_text(plan.shuffle_seed), std::string("none"));
    // Without a shuffle no seed is needed, so the clock stays unread.
    assert_eq(*machine.clock_reads, 0);
}

// The order is option, variable, processor count, then 1. Each case gives the later sources values
// that would show if they were used wrongly.
void thread_count_sources_in_order() {
    struct Case {
        const char* label;
        std::optional<std::size_t> option;
        std::optional<std::string> variable;
        std::size_t processors;
        std::string expected;
    };
    // Builds the message with the value in the form it should be shown, which is why the broken
    // UTF-8 case passes the replacement character and not the raw byte.
    const auto bad = [](std::string value) {
        return "fatal: TEST_THREADS is `" + value + "`, should be a positive integer.";
    };
    // The option 3 wins although the variable is malformed. One leading plus and leading zeros are
    // accepted, while spaces, fractions and a second plus are not. The overflow value has more
    // digits than the 20 of 2^64-1 and must be refused rather than wrapped. A processor count of 0
    // gives one thread.
    const Case cases[] = {
        {"option wins", 3, "four", 8, "3"},
        {"variable", std::nullopt, "4", 8, "4"},
        {"variable with plus", std::nullopt, "+4", 8, "4"},
        {"leading zeros", std::nullopt, "007", 8, "7"},
        {"processors", std::nullopt, std::nullopt, 8, "8"},
        {"no processor count", std::nullopt, std::nullopt, 0, "1"},
        {"zero", std::nullopt, "0", 8, bad("0")},
        {"word", std::nullopt, "four", 8, bad("four")},
        {"empty", std::nullopt, "", 8, bad("")},
        {"negative", std::nullopt, "-1", 8, bad("-1")},
        {"lone plus", std::nullopt, "+", 8, bad("+")},
        {"double plus", std::nullopt, "++4", 8, bad("++4")},
        {"spaces", std::nullopt, " 4", 8, bad(" 4")},
        {"trailing space", std::nullopt, "4 ", 8, bad("4 ")},
        {"fraction", std::nullopt, "2.0", 8, bad("2.0")},
        {"overflow", std::nullopt, "99999999999999999999999", 8, bad("99999999999999999999999")},
        {"broken utf-8 shown replaced", std::nullopt, "4\xff", 8, bad("4\xEF\xBF\xBD")},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.test_threads = c.option;
        RecordingEnv env;
        // Unset and empty are different cases: unset falls through to the processors, while an
        // empty value is fatal.
        if (c.variable) {
            env.values["TEST_THREADS"] = *c.variable;
        }
        FakeMachine machine;
        machine.processors = c.processors;
        // Calls select_tests directly because both outcomes are expected; they are merged into one
        // text, with a prefix that keeps an error apart from a count.
        auto result = test_runner::select_tests(selection_fixture::table, read_env(options, env),
                                                machine.context());
        const std::string actual = std::holds_alternative<TestPlan>(result)
                                       ? std::to_string(std::get<TestPlan>(result).thread_count)
                                       : "fatal: " + std::get<FatalError>(result).message;
        assert_eq(std::string(c.label) + ": " + actual, std::string(c.label) + ": " + c.expected);
    }
}

void test_threads_option_does_not_read_the_variable() {
    RunOptions options;
    options.test_threads = 2;
    RecordingEnv env;
    // Would be fatal if used, so a plan with 2 threads already shows that the option won.
    env.values["TEST_THREADS"] = "0";
    const TestPlan plan = select_ok(read_env(options, env), FakeMachine{}.context());
    assert_eq(plan.thread_count, std::size_t{2});
    assert_true(!was_read(env, "TEST_THREADS"), "TEST_THREADS left unread");

    // Same options and environment, with the option removed. The record held no read of the
    // variable until now, so the one found below must come from this second pass.
    options.test_threads = std::nullopt;
    auto result = test_runner::select_tests(selection_fixture::table, read_env(options, env),
                                            FakeMachine{}.context());
    assert_true(std::holds_alternative<FatalError>(result), "TEST_THREADS=0 is fatal");
    assert_true(was_read(env, "TEST_THREADS"), "TEST_THREADS read");
}

// The variable is read with the others at parse time; a listing runs
// nothing, so its bad value does not stop it.
void listing_ignores_a_bad_thread_variable() {
    RunOptions options;
    // The same value without list set is fatal in the thread count cases above.
    options.list = true;
    RecordingEnv env;
    env.values["TEST_THREADS"] = "four";
    const TestPlan plan = select_ok(read_env(options, env), FakeMachine{}.context());
    assert_eq(plan.tests.size(), std::size_t{14});
}

void missing_machine_queries_fall_back() {
    RunOptions options;
    // An empty context has no function to ask for either value. The thread count becomes 1, and
    // the missing clock does no harm while nothing is shuffled.
    auto plan = select_ok(options, SelectionContext{});
    assert_eq(plan.thread_count, std::size_t{1});
    // Now a seed is needed, and a missing clock gives the same error as one that fails.
    options.shuffle = true;
    assert_eq(fatal_message(options, SelectionContext{}), std::string("Failed to get system time"));
}

// A new test function needs an entry here to run, since main passes on this array and nothing
// else.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(cleared_ignore_flag_keeps_the_message),
    TEST_RUNNER_UNIT_TEST(listing_ignores_a_bad_thread_variable),
    TEST_RUNNER_UNIT_TEST(missing_machine_queries_fall_back),
    TEST_RUNNER_UNIT_TEST(no_shuffle_keeps_table_order_and_no_seed),
    TEST_RUNNER_UNIT_TEST(selects_by_filters_skips_and_modes),
    TEST_RUNNER_UNIT_TEST(shuffle_without_seed_uses_the_clock),
    TEST_RUNNER_UNIT_TEST(shuffles_with_the_given_seed_without_reading_the_clock),
    TEST_RUNNER_UNIT_TEST(test_threads_option_does_not_read_the_variable),
    TEST_RUNNER_UNIT_TEST(thread_count_sources_in_order),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
