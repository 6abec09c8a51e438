// A large table built at start: MANY_TESTS tests (10,000 unless set), of
// which every hundredth dereferences null, or, with MANY_TESTS_EXIT set,
// ends the process with `_exit(7)`, a death no handler sees, or, with
// MANY_TESTS_ABORT set, calls `abort` (a crash a sanitizer leaves to the
// runner). For the checks that an isolated run gives every test exactly one
// result, its own, however many children die, and that a crash early in a
// large run in one process leaves a list of tests not run a person can read.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "test_runner/test_runner.hpp"

namespace {

std::optional<std::string> passes() {
    return std::nullopt;
}

std::optional<std::string> dereferences_null() {
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
    return std::nullopt;
}

std::optional<std::string> aborts() {
    std::abort();
}

std::optional<std::string> exits_unseen() {
    _exit(7);
}

}  // namespace

int main(int argc, char** argv) {
    const char* count_text = std::getenv("MANY_TESTS");
    const int count = count_text != nullptr ? std::atoi(count_text) : 10'000;
    const auto ends_process = std::getenv("MANY_TESTS_EXIT") != nullptr    ? &exits_unseen
                              : std::getenv("MANY_TESTS_ABORT") != nullptr ? &aborts
                                                                           : &dereferences_null;
    std::deque<std::string> names;  // stable addresses for the descriptors' views
    std::vector<test_runner::TestDescriptor> tests;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%05d", i);
        names.emplace_back(name);
        test_runner::TestDescriptor test;
        test.name = names.back();
        test.source_file = "crates/test_runner/tests/many_crashes_fixture.cpp";
        test.start_line = test.end_line = 1;
        test.start_col = 1;
        test.end_col = 2;
        test.test_fn = i % 100 == 99 ? ends_process : &passes;
        tests.push_back(test);
    }
    return test_runner::test_main_static(argc, argv, tests);
}
