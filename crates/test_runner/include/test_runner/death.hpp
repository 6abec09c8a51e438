#pragma once

// Death tests: checks whose subject ends its own process. The callable runs
// in a forked child of the test's process; the child's end and its standard
// error are what the check looks at.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "test_runner/assert.hpp"
#include "test_runner/call_site.hpp"

namespace test_runner {

namespace detail {
using ErasedCall = void (*)(void*);

template <class C>
void call_erased(void* callable) {
    (*static_cast<C*>(callable))();
}

// The failure message of a death check, or nothing when it passes.
[[nodiscard]] std::optional<std::string> dies_failure(ErasedCall call, void* callable,
                                                      std::string_view expected_text);
[[nodiscard]] std::optional<std::string> exits_failure(ErasedCall call, void* callable, int status);

template <class F>
void* erase(F& callable) {
    return const_cast<std::remove_const_t<F>*>(std::addressof(callable));
}
}  // namespace detail

// Passes when calling `callable` ends its process by a signal (abort
// included) and the process's standard error contains `expected_text`.
// A callable that returns, throws or exits fails the check, whose message
// says what happened instead and shows the standard error.
template <class F>
void assert_dies(F&& callable, std::string_view expected_text,
                 CallSite site = CallSite::current()) {
    using C = std::remove_reference_t<F>;
    if (std::optional<std::string> failure =
            detail::dies_failure(&detail::call_erased<C>, detail::erase(callable), expected_text)) {
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_dies") - 1));
    }
}

// Passes when calling `callable` ends its process with exit(status).
template <class F>
void assert_exits(F&& callable, int status, CallSite site = CallSite::current()) {
    using C = std::remove_reference_t<F>;
    if (std::optional<std::string> failure =
            detail::exits_failure(&detail::call_erased<C>, detail::erase(callable), status)) {
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_exits") - 1));
    }
}

}  // namespace test_runner
