// Every decimal number the runner reads follows one rule: an optional leading
// "+", then ASCII digits only, and a value that does not fit is an error.
// Each reader keeps its own answer to a bad value: --test-threads is a
// command-line error, TEST_THREADS a fatal error, MIN_STACK the default stack.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/parse.hpp"
#include "execution/execute.hpp"
#include "platform/platform.hpp"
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

// The stack a worker gets when the runner asks the platform for `request`
// bytes: the platform may round it or raise it to a floor of its own.
struct StackProbe : test_runner::platform::ThreadStart {
    std::size_t size = 0;
    std::atomic<bool> done{false};
};

std::size_t platform_stack(std::size_t request) {
    // Static: the probe thread may still be returning from its entry after
    // it set `done`.
    static StackProbe probe;
    probe.done = false;
    probe.entry = [](test_runner::platform::ThreadStart* self) {
        auto* p = static_cast<StackProbe*>(self);
        p->size = own_stack_size();
        p->done = true;
        p->done.notify_one();
    };
    test_runner::assert_true(test_runner::platform::start_detached_thread(request, &probe),
                             "reference thread started");
    probe.done.wait(false);
    return probe.size;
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
    const std::size_t default_worker_stack = platform_stack(default_stack);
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

        const std::size_t stack = c.number ? platform_stack(*c.number) : default_worker_stack;
        assert_eq(label + "MIN_STACK stack " + std::to_string(min_stack_variable(c.text)),
                  label + "MIN_STACK stack " + std::to_string(stack));
    }
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(one_rule_for_every_reader),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
