// Every decimal number the runner reads follows one rule: an optional leading
// "+", then ASCII digits only, and a value that does not fit is an error.
// Each reader keeps its own answer to a bad value: --test-threads is a
// command-line error, TEST_THREADS a fatal error, MIN_STACK the default stack.

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/parse.hpp"
#include "execution/execute.hpp"
#include "selection/thread_count.hpp"
#include "test_runner/table.hpp"
#include "text/decimal.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::Environment;
namespace detail = test_runner::detail;

constexpr std::size_t default_stack = 2 * 1024 * 1024;

std::size_t own_stack_size() {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

std::atomic<std::size_t> measured_stack{0};
void measure_stack() {
    measured_stack = own_stack_size();
}

std::string test_threads_option(const std::string& text) {
    const std::vector<std::string> args = {"prog", "--test-threads", text};
    const test_runner::ParseResult result = test_runner::parse_options(args, Environment::of({}));
    if (const auto* options = std::get_if<test_runner::RunOptions>(&result)) {
        return options->test_threads ? std::to_string(*options->test_threads) : "none";
    }
    if (const auto* error = std::get_if<test_runner::CliError>(&result)) {
        return "error: " + error->message;
    }
    return "unexpected result";
}

// The options as parsing settles them from the environment `variables`.
test_runner::RunOptions parsed_with(std::map<std::string, std::string, std::less<>> variables) {
    const std::vector<std::string> args = {"prog"};
    const test_runner::ParseResult result =
        test_runner::parse_options(args, Environment::of(std::move(variables)));
    const auto* options = std::get_if<test_runner::RunOptions>(&result);
    test_runner::assert_true(options != nullptr, "the environment parses");
    return *options;
}

std::string test_threads_variable(const std::string& text) {
    const test_runner::SelectionContext context{{}, [] { return std::size_t{1}; }};
    const auto result =
        test_runner::resolve_thread_count(parsed_with({{"TEST_THREADS", text}}), context);
    if (const auto* count = std::get_if<std::size_t>(&result)) {
        return std::to_string(*count);
    }
    return "fatal: " + std::get<test_runner::FatalError>(result).message;
}

std::size_t min_stack_variable(const std::string& text) {
    test_runner::TestPlan plan;
    plan.tests = {TEST_RUNNER_UNIT_TEST(measure_stack)};
    test_runner::Reporter silent;
    test_runner::RunRecorder events(silent);
    measured_stack = 0;
    (void)test_runner::execute(plan, parsed_with({{"MIN_STACK", text}}), events);
    assert_eq(events.state().passed, std::size_t{1});
    return measured_stack;
}

void one_rule_for_every_reader() {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> number;  // what the rule reads
        std::string_view reason;              // why it reads nothing
    };
    const Case cases[] = {
        {"", std::nullopt, detail::number_empty},
        {"+", std::nullopt, detail::number_invalid_digit},
        {"-1", std::nullopt, detail::number_invalid_digit},
        {"++4", std::nullopt, detail::number_invalid_digit},
        {" 4", std::nullopt, detail::number_invalid_digit},
        {"4 ", std::nullopt, detail::number_invalid_digit},
        {"+ 4", std::nullopt, detail::number_invalid_digit},
        {"18446744073709551616", std::nullopt, detail::number_too_large},
        {"\xef\xbc\x94", std::nullopt, detail::number_invalid_digit},  // full-width 4
        {"\xd9\xa4", std::nullopt, detail::number_invalid_digit},      // Arabic-Indic 4
        {"0", 0, {}},
        {"+4", 4, {}},
        {"007", 7, {}},
        {"+4194304", 4194304, {}},
    };
    for (const Case& c : cases) {
        const std::string label = "\"" + c.text + "\": ";
        const bool positive = c.number && *c.number > 0;

        const std::string option =
            !c.number ? "error: argument for --test-threads must be a number > 0 (error: " +
                            std::string(c.reason) + ")"
            : positive ? std::to_string(*c.number)
                       : "error: argument for --test-threads must not be 0";
        assert_eq(label + "--test-threads " + test_threads_option(c.text),
                  label + "--test-threads " + option);

        const std::string variable =
            positive ? std::to_string(*c.number)
                     : "fatal: TEST_THREADS is `" + c.text + "`, should be a positive integer.";
        assert_eq(label + "TEST_THREADS " + test_threads_variable(c.text),
                  label + "TEST_THREADS " + variable);

        const std::optional<std::size_t> read = parsed_with({{"MIN_STACK", c.text}}).min_stack;
        assert_eq(label + "MIN_STACK " + (read ? std::to_string(*read) : "default"),
                  label + "MIN_STACK " + (c.number ? std::to_string(*c.number) : "default"));
        // The worker then gets at least what was asked (the platform's
        // floor for less), and no more is certain: the C library may hand
        // it a larger stack a finished thread left in its cache, which
        // under a sanitizer that raises small requests can be the default.
        const std::size_t least =
            c.number ? std::max(*c.number, static_cast<std::uint64_t>(PTHREAD_STACK_MIN))
                     : default_stack;
        const std::size_t got = min_stack_variable(c.text);
        TEST_RUNNER_CONTEXT(label, "MIN_STACK stack ", got, ", at least ", least);
        TEST_RUNNER_ASSERT(got >= least);
    }
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(one_rule_for_every_reader),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
