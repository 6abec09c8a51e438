// The entry pieces a layer over the runner builds on, used as a user would:
// tests made at run time that carry a context value, failures recorded and
// raised at positions of the test's own choosing, a reporter added to a run
// of declared tests, and an entry call that returns. ENTRY_FIXTURE_MODE picks
// the entry: `run_tests` (default), `test_main`, `console` (its own console).

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/test_runner.hpp"

namespace {

// A declared test: every mode runs it beside the tests made at run time.
TEST_RUNNER_TEST(declared_passes) {}

// Death checks of one's own are built on how a child ended.
TEST_RUNNER_TEST(child_endings_are_told_apart) {
    using Kind = test_runner::ChildEnding::Kind;
    const test_runner::ChildEnding aborted = test_runner::run_in_child([] {
        std::cerr << "giving up\n";
        std::abort();
    });
    test_runner::assert_true(aborted.kind == Kind::signalled, "aborted");
    test_runner::assert_eq(aborted.standard_error, std::string("giving up\n"));
    test_runner::assert_eq(aborted.description, std::string("it was killed by SIGABRT (abort)"));
    const test_runner::ChildEnding exited = test_runner::run_in_child([] { std::exit(3); });
    test_runner::assert_true(exited.kind == Kind::exited && exited.code == 3, "exited");
    const test_runner::ChildEnding returned = test_runner::run_in_child([] {});
    test_runner::assert_true(returned.kind == Kind::returned, "returned");
    const test_runner::ChildEnding threw =
        test_runner::run_in_child([] { throw std::runtime_error("no"); });
    test_runner::assert_eq(threw.description, std::string("it threw an exception: \"no\""));
}

TEST_RUNNER_TEST(records_and_fails_at_given_positions) {
    test_runner::record_failure("first finding", test_runner::SourcePosition{"checked.txt", 3, 7});
    const test_runner::Context context("while checking row ", 2);
    test_runner::record_failure("second finding", test_runner::SourcePosition{"checked.txt", 9, 1});
    test_runner::fail("given up", test_runner::SourcePosition{"checked.txt", 12, 5});
}

// One function for every made test; the context tells them apart.
struct Square {
    int input;
    int expected;
};

std::optional<std::string> check_square(const void* context) {
    const auto& square = *static_cast<const Square*>(context);
    test_runner::assert_eq(square.input * square.input, square.expected);
    return std::nullopt;
}

// Counts what it sees; printed by main after the run returns.
struct Counter final : test_runner::Reporter {
    int results = 0;
    int failed = 0;
    void on_result(const test_runner::CompletedTest& test, const test_runner::RunState&) override {
        ++results;
        failed += test.result.kind == test_runner::ResultKind::failed ? 1 : 0;
    }
};

// A console of its own: one line a test, what it wrote beneath a failure,
// and a count at the end, all through the output the run hands it.
struct OwnConsole final : test_runner::ConsoleReporter {
    test_runner::ConsoleOutput* out = nullptr;
    void on_console(test_runner::ConsoleOutput& output) override { out = &output; }
    void on_run_start(const test_runner::RunStart& start) override {
        out->write("own console: " + std::to_string(start.test_count) + " tests\n");
    }
    void on_result(const test_runner::CompletedTest& test, const test_runner::RunState&) override {
        const bool failed = test.result.kind == test_runner::ResultKind::failed;
        out->write(std::string(failed ? "  failed " : "  passed ") + std::string(test.desc.name) +
                   "\n");
        out->flush();
    }
    void on_run_finish(const test_runner::RunState& state) override {
        out->write("own console: " + std::to_string(state.passed) + " passed, " +
                   std::to_string(state.failed) + " failed\n");
        out->flush();
    }
};

}  // namespace

int main(int argc, char** argv) {
    Counter counter;
    const char* mode = std::getenv("ENTRY_FIXTURE_MODE");
    if (mode != nullptr && std::string_view(mode) == "test_main") {
        const int status = test_runner::test_main(argc, argv, counter);
        std::printf("returned %d after %d results\n", status, counter.results);
        return status;
    }
    // Made at run time: the names and contexts live until the run ends.
    static const Square squares[] = {{2, 4}, {3, 9}, {4, 15}};
    std::deque<std::string> names;
    std::vector<test_runner::TestDescriptor> tests = test_runner::declared_tests();
    for (const Square& square : squares) {
        names.push_back("square::of_" + std::to_string(square.input));
        test_runner::TestDescriptor test;
        test.name = names.back();
        test.source_file = "made_at_run_time.cpp";
        test.start_line = test.end_line = 1;
        test.start_col = 1;
        test.end_col = 1 + names.back().size();
        test.context_fn = &check_square;
        test.context = &square;
        tests.push_back(test);
    }
    const std::vector<std::string> args(argv, argv + argc);
    test_runner::RunSettings settings;
    settings.reporter = &counter;
    OwnConsole own_console;
    if (mode != nullptr && std::string_view(mode) == "console") {
        settings.console = &own_console;
    }
    // What a layer's own option turns into: the runner's variable.
    if (const char* threads = std::getenv("ENTRY_FIXTURE_THREADS")) {
        settings.environment.emplace_back("TEST_THREADS", threads);
    }
    const int status = test_runner::run_tests(args, tests, settings);
    std::printf("returned %d after %d results, %d failed\n", status, counter.results,
                counter.failed);
    return status == 0 ? 0 : 3;
}
