#pragma once

// The public interface of the test runner: the declaration forms, the entry
// calls, the assertions and the reporter interface. The one include a test
// source needs.

#include <span>
#include <type_traits>

#include "test_runner/assert.hpp"
#include "test_runner/bench.hpp"
#include "test_runner/death.hpp"
#include "test_runner/declare.hpp"
#include "test_runner/descriptor.hpp"
#include "test_runner/reporter.hpp"
#include "test_runner/retries.hpp"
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

}  // namespace test_runner

#include "test_runner/forms.hpp"  // IWYU pragma: export
#include "test_runner/table.hpp"  // IWYU pragma: export
