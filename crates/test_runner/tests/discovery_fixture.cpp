// Tests for CTest discovery: names that CMake lists treat specially, a test
// that ends the process with status 0 (no summary, so its entry must fail),
// tests that print a closing line of the runner's and then fail (their
// entries must fail)
// and one that is ignored only when it runs (its entry must be skipped). The
// listing that discovery reads is taken with DISCOVERY_FIXTURE_LISTING set,
// under which that last test is not ignored. The tests with the most awkward
// names are tagged, so their entries must carry the tag as a label too.

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "test_runner/test_runner.hpp"

namespace {

void passes() {}

void ends_the_process_with_status_0() {
    ::_exit(0);
}

// Output that quotes the runner's closing lines, then a failure: the entry
// must go by the run's own closing line, not by these.
constexpr std::string_view passed_summary =
    "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
    "0.00s\n\n";
constexpr std::string_view skipped_summary =
    "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out; finished in "
    "0.00s\n\n";

void quotes_a_passing_summary_then_fails() {
    std::cout << passed_summary;
    test_runner::fail("after quoting a summary");
}

void quotes_a_skipped_summary_then_fails() {
    std::cout << skipped_summary;
    test_runner::fail("after quoting a summary");
}

// Straight to the descriptor, past the capture, as a child process would.
void writes_a_passing_summary_to_the_console_then_fails() {
    (void)!::write(STDOUT_FILENO, passed_summary.data(), passed_summary.size());
    test_runner::fail("after writing a summary");
}

constexpr test_runner::TestDescriptor test(std::string_view name, test_runner::TestFn fn) {
    return test_runner::TestDescriptor{.name = name,
                                       .source_file = "discovery_fixture.cpp",
                                       .start_line = 1,
                                       .start_col = 1,
                                       .end_line = 1,
                                       .end_col = 2,
                                       .test_fn = fn};
}

constexpr std::array<std::string_view, 1> odd_tag{"odd"};

}  // namespace

int main(int argc, char** argv) {
    std::array tests{
        test("case;1", &test_runner::test_fn<&passes>),
        test("brackets[0]", &test_runner::test_fn<&passes>),
        test("unbalanced]", &test_runner::test_fn<&passes>),
        test("back\\slash;$dollar{x}", &test_runner::test_fn<&passes>),
        test("quote\" #hash", &test_runner::test_fn<&passes>),
        test("exits_0", &test_runner::test_fn<&ends_the_process_with_status_0>),
        test("quotes_a_passing_summary_then_fails",
             &test_runner::test_fn<&quotes_a_passing_summary_then_fails>),
        test("quotes_a_skipped_summary_then_fails",
             &test_runner::test_fn<&quotes_a_skipped_summary_then_fails>),
        test("writes_a_passing_summary_to_the_console_then_fails",
             &test_runner::test_fn<&writes_a_passing_summary_to_the_console_then_fails>),
        test("ignored_when_run", &test_runner::test_fn<&passes>),
    };
    for (const std::size_t tagged : {0, 1, 3}) {
        tests[tagged].tags = odd_tag;
    }
    tests.back().ignore = std::getenv("DISCOVERY_FIXTURE_LISTING") == nullptr;
    return test_runner::test_main_static(argc, argv, tests);
}
