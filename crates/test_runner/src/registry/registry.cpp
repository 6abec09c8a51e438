#include "registry/registry.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <string_view>
#include <tuple>

#include "outcome.hpp"
#include "platform/platform.hpp"
#include "test_runner/run_time_cases.hpp"
#include "test_runner/test_runner.hpp"

namespace test_runner {

namespace detail {
namespace {

// Zero before any static initialiser runs, whichever translation unit's
// initialisers run first.
constinit const Registration* head = nullptr;

}  // namespace

Registration::Registration(const TestDescriptor* first, std::size_t count) noexcept
    : descriptors_(first, count), next_(head) {
    head = this;
}

const Registration* first_registration() noexcept {
    return head;
}

}  // namespace detail

namespace {

// Of names, then source file, then position: the same order whatever the
// link order. A test declared in a header registers once in every file
// that includes it: one declaration, so one test is kept. Two declarations
// of one name stand in two places, and are refused by the entry call.
void sort_tests(std::vector<TestDescriptor>& tests) {
    const auto place = [](const TestDescriptor& d) {
        return std::tie(d.name, d.source_file, d.start_line, d.start_col);
    };
    std::sort(tests.begin(), tests.end(), [&](const TestDescriptor& a, const TestDescriptor& b) {
        return place(a) < place(b);
    });
    tests.erase(std::unique(tests.begin(), tests.end(),
                            [&](const TestDescriptor& a, const TestDescriptor& b) {
                                return place(a) == place(b);
                            }),
                tests.end());
}

[[noreturn]] void cases_not_made(const TestDescriptor& declared, std::string_view why) {
    std::string text = "error: the cases of `" + std::string(declared.name) + "`, declared at " +
                       platform::native_path(declared.source_file) + ":" +
                       std::to_string(declared.start_line) + ":" +
                       std::to_string(declared.start_col) + ", could not be made: ";
    text += why;
    text += '\n';
    // The run has not set its streams up yet; its errors are bytes as written.
    platform::use_binary_standard_streams();
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
    std::exit(101);
}

// The cases made at run time, made once in the process: their values are
// the contexts of their tests.
const std::vector<TestDescriptor>& run_time_tests() {
    static const std::vector<TestDescriptor>* made = nullptr;
    if (made == nullptr) {
        auto* const tests = new std::vector<TestDescriptor>();
        for (const detail::RunTimeCases* r = detail::first_run_time_cases(); r != nullptr;
             r = r->next()) {
            try {
                r->make(*tests);
            } catch (const std::exception& error) {
                cases_not_made(r->declared(), error.what());
            } catch (...) {
                cases_not_made(r->declared(), "an exception that is not a std::exception");
            }
        }
        made = tests;
    }
    return *made;
}

// The declared tests and the cases made at run time, in the order a run
// takes them.
std::vector<TestDescriptor> all_declared_tests() {
    std::vector<TestDescriptor> tests;
    for (const detail::Registration* r = detail::first_registration(); r != nullptr;
         r = r->next()) {
        tests.insert(tests.end(), r->descriptors().begin(), r->descriptors().end());
    }
    const std::vector<TestDescriptor>& made = run_time_tests();
    tests.insert(tests.end(), made.begin(), made.end());
    sort_tests(tests);
    return tests;
}

}  // namespace

std::vector<TestDescriptor> ordered_tests(const detail::Registration* first) {
    std::vector<TestDescriptor> tests;
    for (const detail::Registration* r = first; r != nullptr; r = r->next()) {
        tests.insert(tests.end(), r->descriptors().begin(), r->descriptors().end());
    }
    // The list holds tests in static-initialisation order, which follows the
    // link order; sorting makes the order a property of the tests alone.
    sort_tests(tests);
    return tests;
}

std::optional<std::string> duplicate_name_error(std::span<const TestDescriptor> tests) {
    const auto by_name = [](const TestDescriptor& a, const TestDescriptor& b) {
        return a.name < b.name;
    };
    const auto same_name = [](const TestDescriptor& a, const TestDescriptor& b) {
        return a.name == b.name;
    };
    const TestDescriptor* first = nullptr;
    const TestDescriptor* second = nullptr;
    if (std::is_sorted(tests.begin(), tests.end(), by_name)) {
        // The common case (a sorted table, or one test_main ordered): no copy.
        if (const auto at = std::adjacent_find(tests.begin(), tests.end(), same_name);
            at != tests.end()) {
            first = &*at;
            second = &*std::next(at);
        }
    } else {
        std::vector<const TestDescriptor*> sorted;
        sorted.reserve(tests.size());
        for (const TestDescriptor& test : tests) {
            sorted.push_back(&test);
        }
        // Stable: of two tests of one name, the one earlier in the table comes first.
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [&](const TestDescriptor* a, const TestDescriptor* b) { return by_name(*a, *b); });
        if (const auto at =
                std::adjacent_find(sorted.begin(), sorted.end(),
                                   [&](const TestDescriptor* a, const TestDescriptor* b) {
                                       return same_name(*a, *b);
                                   });
            at != sorted.end()) {
            first = *at;
            second = *std::next(at);
        }
    }
    if (first == nullptr) {
        return std::nullopt;
    }
    const auto where = [](const TestDescriptor& d) {
        return platform::native_path(d.source_file) + ":" + std::to_string(d.start_line) + ":" +
               std::to_string(d.start_col);
    };
    return "the test name `" + std::string(first->name) + "` is declared twice, at " +
           where(*first) + " and at " + where(*second);
}

int test_main(int argc, const char* const* argv) {
    const std::vector<TestDescriptor> tests = all_declared_tests();
    // Two tests of one name are refused by the entry call.
    return test_main_static(argc, argv, tests);
}

int test_main(int argc, const char* const* argv, Reporter& reporter) {
    const std::vector<TestDescriptor> tests = all_declared_tests();
    return test_main_static(argc, argv, tests, reporter);
}

std::vector<TestDescriptor> declared_tests() {
    return all_declared_tests();
}

}  // namespace test_runner
