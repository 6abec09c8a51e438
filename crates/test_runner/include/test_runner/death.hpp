#pragma once

// Death tests: checks whose subject ends its own process. The callable runs
// in a forked child of the test's process; the child's end and its standard
// error are what the check looks at.

#include <cstdint>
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
}  // namespace detail

// How a callable run in a child process of its own came to an end.
struct ChildEnding {
    enum class Kind : std::uint8_t {
        not_started,  // no child process could be started
        returned,     // the callable came back
        threw,        // the callable threw
        exited,       // the process exited; `code` is the status
        signalled,    // a signal ended the process; `code` is its number
    };
    Kind kind = Kind::not_started;
    int code = 0;
    // Everything the child wrote to its standard error.
    std::string standard_error;
    // What happened, as a message says it: "it was killed by SIGABRT (abort)".
    std::string description;
};

namespace detail {
[[nodiscard]] ChildEnding child_ending(ErasedCall call, void* callable);

template <class F>
void* erase(F& callable) {
    return const_cast<std::remove_const_t<F>*>(std::addressof(callable));
}
}  // namespace detail

// Calls `callable` in a forked child of the test's process and tells how
// the child ended, for death checks of your own (another way of matching
// the standard error, a check that keeps going). Standard output of the
// child is discarded.
template <class F>
[[nodiscard]] ChildEnding run_in_child(F&& callable) {
    using C = std::remove_reference_t<F>;
    return detail::child_ending(&detail::call_erased<C>, detail::erase(callable));
}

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

template <class F>
bool expect_dies(F&& callable, std::string_view expected_text,
                 CallSite site = CallSite::current()) {
    using C = std::remove_reference_t<F>;
    if (std::optional<std::string> failure =
            detail::dies_failure(&detail::call_erased<C>, detail::erase(callable), expected_text)) {
        detail::record_at(std::move(*failure), position_of_call(site, sizeof("expect_dies") - 1));
        return false;
    }
    return true;
}

// Passes when calling `callable` ends its process with exit(status).
// expect_dies and expect_exits record the same failures and go on.
template <class F>
void assert_exits(F&& callable, int status, CallSite site = CallSite::current()) {
    using C = std::remove_reference_t<F>;
    if (std::optional<std::string> failure =
            detail::exits_failure(&detail::call_erased<C>, detail::erase(callable), status)) {
        detail::fail_at(std::move(*failure), position_of_call(site, sizeof("assert_exits") - 1));
    }
}

template <class F>
bool expect_exits(F&& callable, int status, CallSite site = CallSite::current()) {
    using C = std::remove_reference_t<F>;
    if (std::optional<std::string> failure =
            detail::exits_failure(&detail::call_erased<C>, detail::erase(callable), status)) {
        detail::record_at(std::move(*failure), position_of_call(site, sizeof("expect_exits") - 1));
        return false;
    }
    return true;
}

}  // namespace test_runner
