// The executor in process: results of every way a test can end, capture
// routing, the timeout notice and fail-fast, read back from a formatter that
// writes into memory.

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "execution/execute.hpp"
#include "execution/outcome.hpp"
#include "formats/pretty.hpp"
#include "test_runner/table.hpp"

namespace {

using namespace std::chrono_literals;
using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::at;
using test_runner::BodyOutcome;
using test_runner::ResultKind;
using test_runner::ShouldFailMode;
using test_runner::TestDescriptor;

// Bodies of the tests the executor runs here.
void passes() {}
constexpr std::uint_least32_t equality_line = __LINE__ + 2;
void fails_equality() {
    assert_eq(std::string("a"), std::string("b"));
}
void throws_runtime_error() {
    throw std::runtime_error("boom");
}
void throws_int() {
    throw 42;
}
int returns_status_3() {
    return 3;
}
void sleeps_1s() {
    std::this_thread::sleep_for(1s);
}
void prints_from_two_threads() {
    std::cout << "from the test\n";
    std::cerr << "error stream\n";
    std::clog << "log stream\n";
    // A thread the test starts writes to the real console, not the buffer.
    std::thread([] { std::cout << ""; }).join();
}

TestDescriptor unit(std::string_view name, test_runner::TestFn fn) {
    return TestDescriptor{.name = name,
                          .source_file = "t.cpp",
                          .start_line = 7,
                          .start_col = 6,
                          .end_line = 7,
                          .end_col = 10,
                          .kind = test_runner::TestKind::unit,
                          .test_fn = fn};
}

struct Run {
    test_runner::ExecutionReport report;
    test_runner::RunState state;
    int status = 0;
    std::string out;
};

Run execute(std::vector<TestDescriptor> tests, test_runner::RunOptions options, std::size_t threads,
            test_runner::ExecutionConfig config = {}) {
    test_runner::TestPlan plan;
    plan.tests = std::move(tests);
    plan.thread_count = threads;
    test_runner::StringSink sink;
    test_runner::PrettyReporter formatter(sink, {}, threads, options.show_output,
                                          options.time_options);
    test_runner::RunRecorder events(formatter);
    auto report = test_runner::execute(plan, options, events, config);
    return {report, events.state(), test_runner::exit_status(events.state()), sink.text};
}

std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

void every_way_a_body_ends() {
    struct Case {
        test_runner::TestFn fn;
        bool failed;
        std::string_view message;
        std::uint_least32_t line;  // 7 is the declaration
    };
    const Case cases[] = {
        {&test_runner::test_fn<&passes>, false, "", 0},
        {&test_runner::test_fn<&fails_equality>, true,
         "assertion `left == right` failed\n  left: \"a\"\n right: \"b\"", equality_line},
        {&test_runner::test_fn<&throws_runtime_error>, true, "boom", 7},
        {&test_runner::test_fn<&throws_int>, true,
         "the test threw an exception that is not a std::exception", 7},
        {&test_runner::test_fn<&returns_status_3>, true,
         "the test returned a termination value with a non-zero status code (3) which "
         "indicates a failure",
         7},
    };
    for (const Case& c : cases) {
        const BodyOutcome outcome = test_runner::call_test_fn(unit("t", c.fn));
        assert_eq(outcome.failed, c.failed);
        assert_eq(outcome.message, std::string(c.message));
        if (c.failed) {
            assert_eq(outcome.position.line, c.line);
        }
    }
}

void should_fail_modes_and_time_limits() {
    using test_runner::settle_result;
    const BodyOutcome passed{};
    const BodyOutcome failed{true, "big boom", {}};
    TestDescriptor test = unit("t", nullptr);
    assert_eq(settle_result(test, passed, {}, {}).kind == ResultKind::ok, true);
    assert_eq(settle_result(test, failed, {}, {}).kind == ResultKind::failed, true);

    test.should_fail = {ShouldFailMode::yes, {}};
    assert_eq(settle_result(test, failed, {}, {}).kind == ResultKind::ok, true);
    const auto unexpected = settle_result(test, passed, {}, {});
    assert_eq(unexpected.kind == ResultKind::failed_with_message, true);
    assert_eq(unexpected.message,
              std::string("the test did not fail as expected; it is declared at t.cpp:7:6"));

    test.should_fail = {ShouldFailMode::yes_with_text, "boom"};
    assert_eq(settle_result(test, failed, {}, {}).kind == ResultKind::ok, true);
    test.should_fail = {ShouldFailMode::yes_with_text, "bang"};
    const auto differs = settle_result(test, failed, {}, {});
    assert_eq(differs.message,
              std::string(
                  "the failure message \"big boom\" does not contain the expected text \"bang\""));
    // A failure message with line breaks and quotes stays one escaped line.
    const BodyOutcome multi_line{true, "line one\nline \"two\"", {}};
    assert_eq(settle_result(test, multi_line, {}, {}).message,
              std::string(R"(the failure message "line one\nline \"two\"" does not contain )"
                          R"(the expected text "bang")"));

    // --ensure-time fails a passing test at or above its critical time only.
    test.should_fail = {};
    test_runner::TimeOptions limits;
    limits.error_on_excess = true;
    assert_eq(settle_result(test, passed, 100ms, limits).kind == ResultKind::time_limit_exceeded,
              true);
    assert_eq(settle_result(test, passed, 99ms, limits).kind == ResultKind::ok, true);
    limits.error_on_excess = false;
    assert_eq(settle_result(test, passed, 500ms, limits).kind == ResultKind::ok, true);
}

// A descriptor's source file is a view, not a C string: the report reads it
// to its length and no further.
void a_source_file_view_is_read_to_its_length() {
    static constexpr char path_and_more[] = "t.cpp-not-part-of-the-path";
    TestDescriptor test = unit("t", &test_runner::test_fn<&throws_runtime_error>);
    test.source_file = std::string_view(path_and_more, 5);
    const BodyOutcome outcome = test_runner::call_test_fn(test);
    assert_eq(test_runner::failure_report("t", 2, outcome.position, outcome.message),
              std::string("\nthread 't' (2) failed at t.cpp:7:6:\nboom\n"));
}

void output_is_captured_per_test_with_one_report_hint() {
    test_runner::RunOptions options;
    options.show_output = true;
    const Run run = execute({unit("prints", &test_runner::test_fn<&prints_from_two_threads>),
                             unit("fails1", &test_runner::test_fn<&fails_equality>),
                             unit("fails2", &test_runner::test_fn<&throws_runtime_error>)},
                            options, 1);
    const auto& state = run.state;
    assert_eq(state.successes.size(), std::size_t{1});
    assert_eq(at(state.successes, 0).output,
              std::string("from the test\nerror stream\nlog stream\n"));
    assert_eq(state.failures.size(), std::size_t{2});
    assert_eq(at(state.failures, 0).output,
              "\nthread 'fails1' (3) failed at crates/test_runner/tests/unit/execution_test.cpp:" +
                  std::to_string(equality_line) +
                  ":5:\nassertion `left == right` failed\n  left: \"a\"\n right: \"b\"\n" +
                  std::string(test_runner::backtrace_hint));
    // The hint follows the first report only.
    assert_eq(at(state.failures, 1).output,
              std::string("\nthread 'fails2' (4) failed at t.cpp:7:6:\nboom\n"));
}

void a_long_test_gets_one_notice_with_several_threads() {
    test_runner::ExecutionConfig config;
    // Wide margins, so a loaded machine cannot delay the fast test past the
    // notice time.
    config.timeout_notice = 300ms;
    const std::vector<TestDescriptor> tests{unit("slow", &test_runner::test_fn<&sleeps_1s>),
                                            unit("fast", &test_runner::test_fn<&passes>)};
    const Run two = execute(tests, {}, 2, config);
    assert_eq(count(two.out, "has been running"), std::size_t{1});
    assert_eq(count(two.out, "test slow has been running for over 60 seconds\n"), std::size_t{1});
    // One thread at a time: no notice.
    const Run one = execute(tests, {}, 1, config);
    assert_eq(count(one.out, "has been running"), std::size_t{0});
}

void fail_fast_starts_nothing_after_a_failure() {
    test_runner::RunOptions options;
    options.fail_fast = true;
    const Run run = execute({unit("first", &test_runner::test_fn<&passes>),
                             unit("second", &test_runner::test_fn<&fails_equality>),
                             unit("third", &test_runner::test_fn<&passes>)},
                            options, 1);
    assert_eq(run.status, 101);
    assert_eq(run.state.passed, std::size_t{1});
    assert_eq(run.state.failed, std::size_t{1});
    assert_true(run.out.find("third") == std::string::npos, "third never started");
}

void not_running_tests_reports_them_ignored() {
    test_runner::RunOptions options;
    options.run_tests = false;
    const Run run = execute({unit("a", &test_runner::test_fn<&fails_equality>)}, options, 1);
    assert_eq(run.state.ignored, std::size_t{1});
    assert_eq(run.status, 0);
}

constexpr TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(every_way_a_body_ends),
    TEST_RUNNER_UNIT_TEST(should_fail_modes_and_time_limits),
    TEST_RUNNER_UNIT_TEST(a_source_file_view_is_read_to_its_length),
    TEST_RUNNER_UNIT_TEST(output_is_captured_per_test_with_one_report_hint),
    TEST_RUNNER_UNIT_TEST(a_long_test_gets_one_notice_with_several_threads),
    TEST_RUNNER_UNIT_TEST(fail_fast_starts_nothing_after_a_failure),
    TEST_RUNNER_UNIT_TEST(not_running_tests_reports_them_ignored),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
