// Death tests: the callable runs in a forked child, whose end is compared
// with the expected one.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "checks.hpp"
#include "platform/forked.hpp"
#include "platform/process.hpp"
#include "test_runner/death.hpp"

namespace test_runner::detail {

namespace {

// What the child reports when the callable comes back instead of ending it.
constexpr std::string_view returned = "returned";
// The trailing space matters: the rest of the report follows directly, and what_happened puts "it
// " in front, as in "it threw a skip".
constexpr std::string_view threw = "threw ";

// In the child: calls the callable, and says how it came back if it did.
std::string call_in_child(ErasedCall call, void* callable) {
    // Assumes a normal return until a handler overwrites it. A callable that ends the process
    // never gets as far as handing back a report, and an empty report is how the parent recognises
    // that.
    std::string report(returned);
    try {
        call(callable);
    } catch (const AssertionFailure& failure) {
        report = std::string(threw) + "a failed assertion: " + display(failure.message());
    } catch (const TestSkipped&) {
        report = std::string(threw) + "a skip";
    } catch (const std::exception& error) {
        report = std::string(threw) + "an exception: " + display(error.what());
    } catch (...) {
        report = std::string(threw) + detail::non_standard_exception();
    }
    // Text still buffered in the streams has to go out before the report is returned, without
    // relying on how the child ends afterwards.
    std::cout.flush();
    std::cerr.flush();
    return report;
}

// "it returned normally", "it was killed by SIGABRT (abort)", ...
std::string what_happened(const platform::ForkedEnd& end) {
    // The report is examined before the signal and the code: if there is one, the callable came
    // back, and the way the child ended afterwards says nothing about it.
    if (end.report == returned) {
        return "it returned normally";
    }
    if (end.report.starts_with(threw)) {
        return "it " + end.report;
    }
    if (end.signalled) {
        return "it was killed by " + platform::signal_description(end.code);
    }
    return "it exited with status " + std::to_string(end.code);
}

// Adds what the child wrote to standard error, passed through display, so a failure shows the
// child's own words.
std::string with_error(std::string message, const platform::ForkedEnd& end) {
    return message + "\n stderr: " + display(end.error);
}

constexpr std::string_view not_started =
    "the runner could not start a child process to run the callable in";

}  // namespace

std::optional<std::string> dies_failure(ErasedCall call, void* callable,
                                        std::string_view expected_text) {
    const platform::ForkedEnd end =
        platform::run_forked([&] { return call_in_child(call, callable); });
    if (!end.started) {
        return std::string(not_started);
    }
    // The comparison is made elsewhere, so there is nothing to judge here and no failure to
    // report.
    if (end.checked_elsewhere) {
        return std::nullopt;
    }
    const std::string expected =
        "expected the callable to die with " + display(expected_text) + " in its standard error";
    // Only a signal counts as dying. A callable that calls exit(1) fails here even if it printed
    // the expected text, with "but it exited with status 1".
    if (!end.signalled || !end.report.empty()) {
        return with_error(expected + ", but " + what_happened(end), end);
    }
    // A plain, case-sensitive substring search: the text may stand anywhere in the output.
    if (end.error.find(expected_text) == std::string::npos) {
        return with_error(expected + ", but its standard error does not contain the text (" +
                              what_happened(end) + ")",
                          end);
    }
    return std::nullopt;
}

std::optional<std::string> exits_failure(ErasedCall call, void* callable, int status) {
    const platform::ForkedEnd end =
        platform::run_forked([&] { return call_in_child(call, callable); });
    if (!end.started) {
        return std::string(not_started);
    }
    if (end.checked_elsewhere) {
        return std::nullopt;
    }
    // All three conditions are needed. For a killed child the code is a signal number, so signal 6
    // must not pass for status 6, and a report means the callable did not exit by itself.
    if (!end.signalled && end.report.empty() && end.code == status) {
        return std::nullopt;
    }
    return with_error("expected the callable to exit with status " + std::to_string(status) +
                          ", but " + what_happened(end),
                      end);
}

// Describes the end without judging it, unlike the two functions above, and leaves the comparison
// to the caller.
ChildEnding child_ending(ErasedCall call, void* callable) {
    const platform::ForkedEnd end =
        platform::run_forked([&] { return call_in_child(call, callable); });
    ChildEnding ending;
    // Without a child only the description is filled in; kind, code and standard_error keep their
    // defaults.
    if (!end.started) {
        ending.description = std::string(not_started);
        return ending;
    }
    ending.code = end.code;
    ending.standard_error = end.error;
    ending.description = what_happened(end);
    // Tests the report before the signal, in the same order as what_happened, so kind and
    // description agree.
    if (end.report == returned) {
        ending.kind = ChildEnding::Kind::returned;
    } else if (!end.report.empty()) {
        ending.kind = ChildEnding::Kind::threw;
    } else {
        ending.kind = end.signalled ? ChildEnding::Kind::signalled : ChildEnding::Kind::exited;
    }
    return ending;
}

}  // namespace test_runner::detail
