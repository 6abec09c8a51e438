#include "registry/registry.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "outcome.hpp"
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

std::vector<TestDescriptor> ordered_tests(const detail::Registration* first) {
    std::vector<TestDescriptor> tests;
    for (const detail::Registration* r = first; r != nullptr; r = r->next()) {
        tests.insert(tests.end(), r->descriptors().begin(), r->descriptors().end());
    }
    // The list holds tests in static-initialisation order, which follows the
    // link order; sorting makes the order a property of the tests alone.
    std::sort(tests.begin(), tests.end(), [](const TestDescriptor& a, const TestDescriptor& b) {
        return std::tie(a.name, a.source_file, a.start_line, a.start_col) <
               std::tie(b.name, b.source_file, b.start_line, b.start_col);
    });
    return tests;
}

std::optional<std::string> duplicate_name_error(std::span<const TestDescriptor> sorted) {
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const TestDescriptor& a = sorted[i - 1];
        const TestDescriptor& b = sorted[i];
        if (a.name == b.name) {
            auto where = [](const TestDescriptor& d) {
                return std::string(d.source_file) + ":" + std::to_string(d.start_line) + ":" +
                       std::to_string(d.start_col);
            };
            return "the test name `" + std::string(a.name) + "` is declared twice, at " + where(a) +
                   " and at " + where(b);
        }
    }
    return std::nullopt;
}

int test_main(int argc, const char* const* argv) {
    const std::vector<TestDescriptor> tests = ordered_tests(detail::first_registration());
    if (const std::optional<std::string> error = duplicate_name_error(tests)) {
        // A name selects a test, so two tests of one name cannot both be run
        // on their own.
        std::fprintf(stderr, "error: %s\n", error->c_str());
        std::fflush(stderr);
        return exit_failure;
    }
    return test_main_static(argc, argv, tests);
}

}  // namespace test_runner
