#pragma once

// The public interface of the test runner: descriptors, the entry call, the
// assertions and the reporter interface.

#include <span>
#include <type_traits>

#include "test_runner/assert.hpp"
#include "test_runner/descriptor.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// Runs the tests of a static table as the command line asks. Returns 0 when
// every selected test passed (or after help or a listing); on a failed test,
// a command-line error or a fatal error it ends the process with status 101.
int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests);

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
