#pragma once

// The public interface of the test runner: the declaration forms, the entry
// calls, the assertions (check.hpp's expression checks included) and the
// reporter interface. The one include a test source needs, but for cases
// made at run time, whose form has a header of its own
// (test_runner/run_time_cases.hpp) that only the files using it pay to
// compile.

#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "test_runner/assert.hpp"
#include "test_runner/bench.hpp"
#include "test_runner/check.hpp"
#include "test_runner/death.hpp"
#include "test_runner/declare.hpp"
#include "test_runner/descriptor.hpp"
#include "test_runner/reporter.hpp"
#include "test_runner/retries.hpp"
#include "test_runner/sections.hpp"
#include "test_runner/time_limit.hpp"

namespace test_runner {

// Runs the tests of a static table as the command line asks. Returns 0 when
// every selected test passed (or after help or a listing); on a failed test,
// a command-line error or a fatal error it ends the process with status 101.
int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests);

// Runs the tests declared with TEST_RUNNER_TEST, in every translation unit
// linked in, as test_main_static does. They run and list in the order of
// their names (then source file and position), whatever the link order. Two
// tests with one name are an error: it is reported on standard error and the
// result is 101.
int test_main(int argc, const char* const* argv);

// As test_main(argc, argv), with `reporter` receiving every event after the
// runner's own reports (see reporter.hpp).
int test_main(int argc, const char* const* argv, Reporter& reporter);

// The tests declared with TEST_RUNNER_TEST and the other declaration forms,
// in the order test_main runs them.
[[nodiscard]] std::vector<TestDescriptor> declared_tests();

// What a run takes besides its command line and its tests.
struct RunSettings {
    // Receives every event after the runner's own reports; not owned.
    Reporter* reporter = nullptr;
    // Variables the run reads as if the process environment held them,
    // over the process's own values: a layer that takes options of its own
    // hands them on as the runner's variables (TEST_REPEAT, XML_OUTPUT_FILE).
    std::vector<std::pair<std::string, std::string>> environment;
    // The command line that starts this executable again, for the child
    // processes of an isolated run (TEST_ISOLATE=1), whose main must come to
    // the same tests and settings; empty means `args`. A layer that reads
    // options of its own from the command line passes the original here.
    std::vector<std::string> process_args;
    // A console report in place of the runner's pretty or terse one, when
    // the command line chose no format (see ConsoleReporter); not owned.
    ConsoleReporter* console = nullptr;
    // When not empty, the run starts none of its tests: each selected test
    // is reported not run, for this reason, and the run fails. For a layer
    // whose own set-up before the tests failed.
    std::string not_run_reason;
};

// How many of the arguments at the front of `args` make one of the runner's
// options ("--test-threads 2" is two, "--test-threads=2" and "-q" one); 0
// when the first is not an option of the runner's. For a main that shares
// its command line with options of its own and hands the runner its share.
[[nodiscard]] std::size_t option_length(std::span<const std::string> args);

// Runs `tests` as the command line `args` asks (args[0] is the program's
// name) and returns the status, 0 or 101, instead of ending the process: a
// main can still look at the results and tidy up. The one exception is a
// run that left tests running (a --fail-fast run stopped while others were
// still going): their threads own stack frames and fixtures that static
// destructors must not pull from under them, so the process ends at once.
[[nodiscard]] int run_tests(std::span<const std::string> args,
                            std::span<const TestDescriptor> tests,
                            const RunSettings& settings = {});

// Adapts a test body to a TestFn: a body returning nothing succeeds when it
// returns; a body returning an int status succeeds only with status 0.
template <auto Body>
std::optional<std::string> test_fn() {
    if constexpr (std::is_void_v<decltype(Body())>) {
        Body();
        return std::nullopt;
    } else {
        const int status = Body();
        if (status == 0) {
            return std::nullopt;
        }
        return "the test returned a termination value with a non-zero status code (" +
               std::to_string(status) + ") which indicates a failure";
    }
}

namespace detail {

// A body returning nothing runs as it is; one returning a status needs the
// wrapper that reads it.
[[nodiscard]] constexpr TestBody body_of(TestBody body) {
    return body;
}
template <class Result>
[[nodiscard]] constexpr TestBody body_of(Result (*)()) {
    return nullptr;
}
template <auto Fn>
[[nodiscard]] constexpr TestFn result_fn() {
    if constexpr (std::is_void_v<decltype(Fn())>) {
        return nullptr;
    } else {
        return &test_fn<Fn>;
    }
}

}  // namespace detail

}  // namespace test_runner

#include "test_runner/forms.hpp"  // IWYU pragma: export
#include "test_runner/table.hpp"  // IWYU pragma: export
