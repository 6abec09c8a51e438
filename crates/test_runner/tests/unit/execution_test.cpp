// The executor in process: results of every way a test can end, capture
// routing, the timeout notice and fail-fast, read back from a formatter that
// writes into memory.

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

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
// Two lines separate this constant from the assert_eq below, so the three lines must stay
// together: an extra line between them shifts the expected position in two tests.
constexpr std::uint_least32_t equality_line = __LINE__ + 2;
void fails_equality() {
    assert_eq(std::string("a"), std::string("b"));
}
void throws_runtime_error() {
    throw std::runtime_error("boom");
}
// An int carries no what() text, so the expected message names the thrown type instead.
void throws_int() {
    throw 42;
}
// A body may return a status. Here test_fn turns the non-zero 3 into a failure whose message
// quotes the number.
int returns_status_3() {
    return 3;
}
void sleeps_1s() {
    std::this_thread::sleep_for(1s);
}
// The three standard streams must land in one buffer in the order written. The extra thread
// inserts an empty string, so it uses the stream without adding text, and it is joined before the
// body ends.
void prints_from_two_threads() {
    std::cout << "from the test\n";
    std::cerr << "error stream\n";
    std::clog << "log stream\n";
    // A thread the test starts writes to the real console, not the buffer.
    std::thread([] { std::cout << ""; }).join();
}

// Builds a descriptor declared at t.cpp:7:6, the position that reports fall back to when a failure
// has none of its own. The name is kept as a view, so the string behind it must outlive the
// descriptor.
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

// What one in-memory run leaves behind: the recorder's final counts and results, the exit status
// computed from them, and the console text.
struct Run {
    test_runner::ExecutionReport report;
    test_runner::RunState state;
    int status = 0;
    std::string out;
};

// Runs the tests through the real executor. Events go to the recorder, which keeps the state and
// passes them on to the pretty formatter, which writes into the sink. Plan and formatter are given
// the same thread count.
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
    // The recorder and the sink are locals, so their state and text are copied into the Run before
    // they go away.
    return {report, events.state(), test_runner::exit_status(events.state()), sink.text};
}

// Counts occurrences, overlapping ones included, because the search resumes one character after
// each hit: "aa" is found twice in "aaa".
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
         "the test threw an exception of type `int`, which is not a std::exception", 7},
        {&test_runner::test_fn<&returns_status_3>, true,
         "the test returned a termination value with a non-zero status code (3) which "
         "indicates a failure",
         7},
    };
    for (const Case& c : cases) {
        const BodyOutcome outcome = test_runner::call_test_fn(unit("t", c.fn));
        assert_eq(outcome.failed, c.failed);
        assert_eq(outcome.message, std::string(c.message));
        // A passing outcome has no failure position to compare, so the 0 in the first case is
        // never checked.
        if (c.failed) {
            assert_eq(outcome.position.line, c.line);
        }
    }
}

// Feeds made-up outcomes to settle_result, which combines the descriptor's expectation, the
// outcome, the time taken and the time options into a final result. No body runs, hence the null
// function.
void should_fail_modes_and_time_limits() {
    using test_runner::settle_result;
    const BodyOutcome passed{};
    const BodyOutcome failed{true, "big boom", {}};
    TestDescriptor test = unit("t", nullptr);
    assert_eq(settle_result(test, passed, {}, {}).kind == ResultKind::ok, true);
    assert_eq(settle_result(test, failed, {}, {}).kind == ResultKind::failed, true);

    // This mode turns the verdict round: a failure with whatever message is ok, and a pass is a
    // failure. A pass has no failure position, so the message points to the declaration.
    test.should_fail = {ShouldFailMode::yes, {}};
    assert_eq(settle_result(test, failed, {}, {}).kind == ResultKind::ok, true);
    const auto unexpected = settle_result(test, passed, {}, {});
    assert_eq(unexpected.kind == ResultKind::failed_with_message, true);
    assert_eq(unexpected.message,
              std::string("the test did not fail as expected; it is declared at t.cpp:7:6"));

    // With a text, the failure message must also contain it: "big boom" contains "boom" and is ok,
    // but does not contain "bang".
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
    // The default limits put the critical time of a unit test at 100ms: exactly 100ms exceeds it
    // and 99ms does not. With error_on_excess off, even 500ms stays ok.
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
    // The five-character view covers "t.cpp" and is followed by '-' rather than a terminating
    // zero, so code that read it as a C string would print the rest of the array too.
    static constexpr char path_and_more[] = "t.cpp-not-part-of-the-path";
    TestDescriptor test = unit("t", &test_runner::test_fn<&throws_runtime_error>);
    test.source_file = std::string_view(path_and_more, 5);
    // The thrown exception has no position of its own, which makes the report take the path from
    // the descriptor's view.
    const BodyOutcome outcome = test_runner::call_test_fn(test);
    assert_eq(test_runner::failure_report("t", 2, outcome.position, outcome.message),
              std::string("\nthread 't' (2) failed at t.cpp:7:6:\nboom\n"));
}

// One worker at a time makes the thread numbers predictable: main is 1, so the tests get 2, 3 and
// 4 in plan order. The passing test's output is read back as well, so show_output is on.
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
    // The position is that of the assert_eq call in fails_equality. Column 5 comes from its
    // four-space indent, so reformatting that body changes this text.
    assert_eq(at(state.failures, 0).output,
              "\nthread 'fails1' (3) failed at crates/test_runner/tests/unit/execution_test.cpp:" +
                  std::to_string(equality_line) +
                  ":5:\nassertion `left == right` failed\n  left: \"a\"\n right: \"b\"\n" +
                  std::string(test_runner::backtrace_hint));
    // The hint follows the first report only.
    assert_eq(at(state.failures, 1).output,
              std::string("\nthread 'fails2' (4) failed at t.cpp:7:6:\nboom\n"));
}

// The notice time is cut to 300ms, so a one-second test passes it. The wording still says 60
// seconds, because that text does not follow the configured time.
void a_long_test_gets_one_notice_with_several_threads() {
    test_runner::ExecutionConfig config;
    // Wide margins, so a loaded machine cannot delay the fast test past the
    // notice time.
    config.timeout_notice = 300ms;
    const std::vector<TestDescriptor> tests{unit("slow", &test_runner::test_fn<&sleeps_1s>),
                                            unit("fast", &test_runner::test_fn<&passes>)};
    const Run two = execute(tests, {}, 2, config);
    // One match in total shows that the fast test got no notice and the slow one got no second;
    // the next check shows whose it was.
    assert_eq(count(two.out, "has been running"), std::size_t{1});
    assert_eq(count(two.out, "test slow has been running for over 60 seconds\n"), std::size_t{1});
    // One thread at a time: no notice.
    const Run one = execute(tests, {}, 1, config);
    assert_eq(count(one.out, "has been running"), std::size_t{0});
}

// With a single thread the order is fixed, so exactly one pass and one failure come before the
// stop, and the third name must not appear anywhere in the output.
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

// The body would fail if it ran, so a status of 0 together with one ignored test shows that it was
// not called.
void not_running_tests_reports_them_ignored() {
    test_runner::RunOptions options;
    options.run_tests = false;
    const Run run = execute({unit("a", &test_runner::test_fn<&fails_equality>)}, options, 1);
    assert_eq(run.state.ignored, std::size_t{1});
    assert_eq(run.status, 0);
}

// What each test of a large generated plan saw of the thread it ran on.
constexpr std::size_t many = 300;
struct ThreadRecord {
    // Stays 0 when the body never ran, since a running thread's id is not 0; the ignored tests are
    // recognised by this.
    long tid = 0;
    // Room for the 15 bytes Linux keeps of a thread name and the terminating zero.
    char os_name[16] = {};
    std::size_t stack_size = 0;
    bool fresh = false;  // no other test ran on this thread before
};
// Each body writes only the slot of its own index, so the threads need no lock; the slots are read
// once the run has returned.
std::array<ThreadRecord, many> thread_records;
// Atomic because bodies on several threads add to it.
std::atomic<std::size_t> bodies_run{0};

// A test function takes no arguments, so the index is a template parameter: each test in the plan
// gets its own instantiation, which knows its slot.
template <std::size_t I>
void record_thread() {
    // Starts at 0 on every new thread. The first test there raises it to 1 and is fresh; a second
    // test on the same thread would see 2.
    thread_local std::size_t tests_on_this_thread = 0;
    ThreadRecord& r = thread_records[I];
    r.tid = static_cast<long>(syscall(SYS_gettid));
    pthread_getname_np(pthread_self(), r.os_name, sizeof r.os_name);
    pthread_attr_t attr;
    // The attributes are filled in only on success, so only then are they read and destroyed.
    // Otherwise stack_size stays 0 and the later check fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &r.stack_size);
        pthread_attr_destroy(&attr);
    }
    r.fresh = ++tests_on_this_thread == 1;
    ++bodies_run;
    // Every test fails, so every failure report shows its thread's number.
    test_runner::fail("recorded");
}

// Names longer than the 15 bytes Linux keeps, distinct in their first 15.
const std::vector<std::string>& many_names() {
    // Static, because the descriptors hold views into these strings while the plan runs.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (std::size_t i = 0; i < many; ++i) {
            std::string number = std::to_string(i);
            // Pads to three digits, so index 7 gives "t007_with_a_name...", cut by the system to
            // "t007_with_a_nam". The subtraction is unsigned and relies on indices below 1000.
            made.push_back("t" + std::string(3 - number.size(), '0') + number +
                           "_with_a_name_longer_than_the_os_keeps");
        }
        return made;
    }();
    return names;
}

// Expands the indices 0 to many - 1 into one descriptor each, so that entry i, name i and record
// slot i belong together.
template <std::size_t... I>
std::vector<TestDescriptor> recording_plan(std::index_sequence<I...>) {
    return {unit(many_names()[I], &test_runner::test_fn<&record_thread<I>>)...};
}

void every_test_runs_on_a_fresh_thread_named_after_it() {
    const long main_tid = static_cast<long>(syscall(SYS_gettid));
    // With one thread the tests must still leave the main thread and still get a new thread each.
    for (const std::size_t threads : {std::size_t{8}, std::size_t{1}}) {
        // Clears the first round's records, so that an old thread id cannot pass for a new one or
        // make an ignored test look as if it ran.
        thread_records = {};
        // Ignored tests among them must not disturb the claims of the others.
        std::vector<TestDescriptor> plan = recording_plan(std::make_index_sequence<many>());
        for (std::size_t i = 0; i < many; i += 7) {
            plan[i].ignore = true;
        }
        test_runner::RunOptions options;
        options.min_stack = std::size_t{3 << 20};
        const Run run = execute(plan, options, threads);
        const auto& state = run.state;
        // Indices 0, 7, ... 294 are ignored, which is (300 + 6) / 7 = 43 tests; the other 257 run
        // and fail.
        assert_eq(state.ignored, std::size_t{(many + 6) / 7});
        assert_eq(state.failed, many - state.ignored);
        std::set<std::string> thread_numbers;
        for (const auto& failure : state.failures) {
            // Takes the number out of "thread 'NAME' (N) failed": it starts three characters after
            // the quote and ends before the closing bracket.
            const auto open = failure.output.find("' (");
            thread_numbers.insert(
                failure.output.substr(open + 3, failure.output.find(')', open) - open - 3));
        }
        // Numbered from 2 (the main thread is 1), one number per thread.
        std::set<std::string> expected;
        // For 257 failures the numbers are 2 to 258. Ignored tests use up none, and a number used
        // twice would leave the collected set too small.
        for (std::size_t n = 2; n < 2 + state.failed; ++n) {
            expected.insert(std::to_string(n));
        }
        assert_true(thread_numbers == expected, "thread numbers are 2 to the count plus one");
        for (std::size_t i = 0; i < many; ++i) {
            const ThreadRecord& r = thread_records[i];
            if (i % 7 == 0) {
                assert_eq(r.tid, 0L);
                continue;
            }
            assert_true(r.tid != 0 && r.tid != main_tid, "ran on a thread other than main");
            assert_true(r.fresh, "no test ran before it on its thread");
            assert_eq(std::string(r.os_name), many_names()[i].substr(0, 15));
            assert_true(r.stack_size >= std::size_t{3 << 20}, "stack of at least MIN_STACK");
        }
    }
}

// Records the events a formatter receives.
class EventLog final : public test_runner::Reporter {
  public:
    // The event is stored as a string of its own, so the log can be read after the run. The vector
    // has no lock: callbacks must arrive one at a time.
    void on_test_start(const TestDescriptor& test) override {
        events.push_back("start " + std::string(test.name));
    }
    void on_result(const test_runner::CompletedTest& test,
                   const test_runner::RunState& state) override {
        (void)state;
        events.push_back("result " + std::string(test.desc.name));
    }
    std::vector<std::string> events;
};

void sleeps_20ms_and_passes() {
    std::this_thread::sleep_for(20ms);
}

// Mixes short sleeps, instant passes and ignored tests over four threads, so that results can
// overtake each other, then replays the event log to check its order.
void with_several_threads_each_test_starts_before_its_result() {
    // All names are in place before the first descriptor takes a view of one; adding more later
    // could move the strings and leave the views dangling.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("test_" + std::to_string(i));
    }
    std::vector<TestDescriptor> tests;
    for (int i = 0; i < 40; ++i) {
        tests.push_back(unit(names[static_cast<std::size_t>(i)],
                             i % 3 == 0 ? &test_runner::test_fn<&sleeps_20ms_and_passes>
                                        : &test_runner::test_fn<&passes>));
        tests.back().ignore = i % 5 == 1;
    }
    test_runner::TestPlan plan;
    plan.tests = tests;
    plan.thread_count = 4;
    EventLog log;
    test_runner::RunRecorder events(log);
    (void)test_runner::execute(plan, {}, events);
    assert_eq(events.state().passed + events.state().ignored, std::size_t{40});
    // Ignored tests also send a start and a result, which makes two events for each of the 40.
    assert_eq(log.events.size(), std::size_t{80});
    std::set<std::string> started;
    std::set<std::string> finished;
    // Tests started but not yet finished at this point of the log. The checks before the decrement
    // keep this unsigned count from going below zero.
    std::size_t running = 0;
    for (const std::string& event : log.events) {
        const std::string name = event.substr(event.find(' ') + 1);
        if (event.starts_with("start ")) {
            assert_true(started.insert(name).second, "one start per test");
            ++running;
            assert_true(running <= 4, "at most the thread count at once");
        } else {
            assert_true(started.count(name) == 1, "a result follows its start");
            assert_true(finished.insert(name).second, "one result per test");
            --running;
        }
    }
    // Tests start in plan order.
    std::vector<std::string> start_order;
    for (const std::string& event : log.events) {
        if (event.starts_with("start ")) {
            start_order.push_back(event.substr(6));
        }
    }
    assert_true(start_order == names, "tests start in plan order");
}

// Counts itself before sleeping, so a body still under way when the failure arrives is included.
void sleeps_1s_and_passes() {
    ++bodies_run;
    std::this_thread::sleep_for(1s);
}

// The first test fails at once while the other three threads are in one-second sleeps, so the
// failure is known long before one of them could claim another test. Further claims would push the
// count above 3.
void fail_fast_with_several_threads_stops_claiming() {
    // record_thread adds to the same counter, so it is reset here.
    bodies_run = 0;
    std::vector<TestDescriptor> tests{unit("fails", &test_runner::test_fn<&fails_equality>)};
    for (int i = 0; i < 60; ++i) {
        tests.push_back(unit("sleeper", &test_runner::test_fn<&sleeps_1s_and_passes>));
    }
    test_runner::RunOptions options;
    options.fail_fast = true;
    const Run run = execute(tests, options, 4);
    assert_eq(run.status, 101);
    assert_eq(run.state.failed, std::size_t{1});
    assert_eq(count(run.out, "test fails ... FAILED\n"), std::size_t{1});
    // The three tests started beside the failing one may still run.
    assert_true(bodies_run.load() <= 3, "nothing started after the failure");
}

// A test function runs only if it is listed here. The bodies that fail on purpose are left out and
// are reached only through descriptors made by unit.
constexpr TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(every_way_a_body_ends),
    TEST_RUNNER_UNIT_TEST(should_fail_modes_and_time_limits),
    TEST_RUNNER_UNIT_TEST(a_source_file_view_is_read_to_its_length),
    TEST_RUNNER_UNIT_TEST(output_is_captured_per_test_with_one_report_hint),
    TEST_RUNNER_UNIT_TEST(a_long_test_gets_one_notice_with_several_threads),
    TEST_RUNNER_UNIT_TEST(fail_fast_starts_nothing_after_a_failure),
    TEST_RUNNER_UNIT_TEST(not_running_tests_reports_them_ignored),
    TEST_RUNNER_UNIT_TEST(every_test_runs_on_a_fresh_thread_named_after_it),
    TEST_RUNNER_UNIT_TEST(with_several_threads_each_test_starts_before_its_result),
    TEST_RUNNER_UNIT_TEST(fail_fast_with_several_threads_stops_claiming),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
