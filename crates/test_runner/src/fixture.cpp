/*
 * Joins the failure of a test and the failure of its tear_down into one exception. Both are read
 * through failure_of, and the first decides the type and the position of what is thrown.
 */
#include <exception>
#include <stdexcept>
#include <string>

#include "checks.hpp"
#include "test_runner/assert.hpp"
#include "test_runner/forms.hpp"

namespace test_runner::detail {

namespace {

struct Failure {
    std::string message;
    std::optional<SourcePosition> position;  // known for an assertion only
};

// Rethrows to learn the type, so `thrown` must not be null.
Failure failure_of(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const AssertionFailure& failure) {
        return {failure.message(), failure.position()};
    } catch (const std::exception& error) {
        return {error.what(), std::nullopt};
    } catch (...) {
        return {"the test threw " + detail::non_standard_exception(), std::nullopt};
    }
}

}  // namespace

void throw_with_tear_down_failure(std::exception_ptr first, std::exception_ptr tear_down) {
    Failure failure = failure_of(first);
    // Only the message of the second failure survives. Its position is dropped, so the report
    // points at what went wrong first.
    failure.message += "\ntear_down failed: " + failure_of(tear_down).message;
    if (failure.position) {
        throw AssertionFailure(std::move(failure.message), *failure.position);
    }
    // Reported at the declaration, as any exception that is not an assertion.
    throw std::runtime_error(failure.message);
}

}  // namespace test_runner::detail
