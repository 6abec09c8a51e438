// The GoogleTest layer's run time: the registry of TestInfos, the flags, the
// listing, the run of each test on its runner thread and the results the
// runner's events bring back.

#include "gtest/gtest.h"
#include "gtest/gtest-spi.h"
#include "test_runner/line_diff.hpp"

#include "console.hpp"
#include "xml.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
// TypeNameOf tests this macro: where the header exists, type names are demangled before they are
// shown, and elsewhere type.name() is used as the library gives it.
#define GTEST_LAYER_HAS_CXXABI_ 1
#endif

namespace testing {

// The layer's access to the private parts of its own classes.
struct TestInfoAccess {
    // The caller owns the new object. MakeAndRegisterTestInfo fills its fields and then hands it
    // to the registry's vector of unique_ptrs.
    static TestInfo* New() { return new TestInfo(); }
    static TestResult& result(TestInfo& info) { return info.result_; }
    static TestInfo& info_fields(TestInfo& info) { return info; }
    static std::string& suite(TestInfo& i) { return i.suite_; }
    static std::string& name(TestInfo& i) { return i.name_; }
    static std::string& full_name(TestInfo& i) { return i.full_name_; }
    static std::string& type_param(TestInfo& i) { return i.type_param_; }
    static std::string& value_param(TestInfo& i) { return i.value_param_; }
    static const char*& file(TestInfo& i) { return i.file_; }
    static std::string& source_file(TestInfo& i) { return i.source_file_; }
    static int& line(TestInfo& i) { return i.line_; }
    static bool& disabled(TestInfo& i) { return i.disabled_; }
    static bool& should_run(TestInfo& i) { return i.should_run_; }
    static internal::SetUpTearDownFn& set_up_suite(TestInfo& i) { return i.set_up_suite_; }
    static internal::SetUpTearDownFn& tear_down_suite(TestInfo& i) { return i.tear_down_suite_; }
    static internal::TestFactory& factory(TestInfo& i) { return i.factory_; }
    static TestSuite*& suite_ptr(TestInfo& i) { return i.suite_ptr_; }
    // A writable reference into the result. Code that changes the parts holds the registry's
    // result_mutex while it does so, because a test may report from several threads at once.
    static std::vector<TestPartResult>& parts(TestResult& r) { return r.parts_; }
    static std::vector<TestProperty>& properties(TestResult& r) { return r.properties_; }
    static bool& failed_in_run(TestResult& r) { return r.failed_in_run_; }
    static TimeInMillis& elapsed(TestResult& r) { return r.elapsed_; }
    static TimeInMillis& start(TestResult& r) { return r.start_; }
    static std::string& suite_name(TestSuite& s) { return s.name_; }
    static std::string& suite_type_param(TestSuite& s) { return s.type_param_; }
    static std::vector<TestInfo*>& tests(TestSuite& s) { return s.tests_; }
    static TestResult& ad_hoc(TestSuite& s) { return s.ad_hoc_; }
    static std::vector<TestEventListener*>& listeners(TestEventListeners& l) {
        return l.listeners_;
    }
    static void run(Test& test) { test.Run(); }
    static void body(Test& test) { test.TestBody(); }
    static void set_up(Test& test) { test.SetUp(); }
    static void tear_down(Test& test) { test.TearDown(); }
};

namespace {

using A = TestInfoAccess;

// Everything the layer keeps for the process. Built at static
// initialisation by the registrations, read by the run.
struct Registry {
    // The unique_ptrs keep the addresses of the TestInfos fixed while the vector grows. Suites,
    // runner descriptors and current_test() hold plain pointers to them.
    std::vector<std::unique_ptr<TestInfo>> tests;  // in registration order
    // Registrations put off until register_all() runs them, once, before the tests are grouped
    // into suites.
    std::vector<std::function<void()>> deferred;
    // A deque, because emplace_back leaves the existing elements where they are: each TestInfo
    // keeps a pointer to its suite, which a growing vector would invalidate.
    std::deque<TestSuite> suites;  // in order of their first test
    // Set up in this order before the runner starts, and torn down in the reverse order after it
    // returns.
    std::vector<std::unique_ptr<Environment>> environments;
    TestEventListeners listeners;
    TestResult ad_hoc;  // failures outside any test
    // Recursive, because a listener may itself report a part (a failed assertion in a callback):
    // ReportPart then walks the listeners again on the same thread, which would deadlock on a
    // plain mutex.
    std::recursive_mutex listener_mutex;
    // Held for writes to a result's parts, properties and failed flag. It is not recursive, so it
    // has to be released before anything that may call ReportPart again.
    std::mutex result_mutex;
    // Makes the first InitGoogleTest call the one that counts; a later call leaves its arguments
    // untouched.
    bool initialised = false;
    // Set by register_all(), so that the deferred registrations run once and each test joins its
    // suite once.
    bool registered = false;
    // The command line as main got it, and what is left for main.
    std::vector<std::string> original_args;
    // The options the runner recognised on the command line, removed from main's argv by
    // InitGoogleTest and passed on to the runner by UnitTest::Run.
    std::vector<std::string> runner_args;
    // argv[0] as main got it. It gives the file name of an XML report whose path is a directory,
    // and the fallback directory of SrcDir().
    std::string program = "test";
    int random_seed = 0;
    TimeInMillis start = 0;
    TimeInMillis elapsed = 0;
};

// A function-local static, so that registrations in the static initialisers of other translation
// units find the registry built, whichever of them runs first.
Registry& registry() {
    static Registry* instance = new Registry();  // never destroyed: tests may outlive main
    return *instance;
}

// The running test: on its own thread, and for threads it starts in a
// serial run, the one running last.
thread_local TestInfo* current_on_thread = nullptr;
// Atomic, because a test's own thread stores it while helper threads, which have no
// current_on_thread, may be reading it.
std::atomic<TestInfo*> current_anywhere{nullptr};

// The calling thread's own test wins. A std::thread started by a test body finds its thread_local
// null and falls back to current_anywhere. The result is null before a first test has started,
// which is how ReportPart knows that a failure in an environment's set-up belongs to no test.
TestInfo* current_test() {
    return current_on_thread != nullptr ? current_on_thread : current_anywhere.load();
}

// Calls the listeners in the order they were added, holding the lock for the whole walk. Tests
// running on several threads therefore do not interleave their callbacks.
template <class F>
void for_each_listener(F&& call) {
    Registry& r = registry();
    const std::lock_guard<std::recursive_mutex> lock(r.listener_mutex);
    for (TestEventListener* listener : A::listeners(r.listeners)) {
        call(*listener);
    }
}

// Cuts `root` off the front of `file`, at a directory boundary. With the root "/src/app/",
// "/src/app/a.cpp" becomes "a.cpp", while "/src/app2/a.cpp" stays whole because the character
// after the root is '2' and not '/'. A null file gives an empty string.
std::string relative_path(const char* file, std::string_view root) {
    std::string_view path = file != nullptr ? file : "";
    // Trailing slashes go first, so that "/src/app" and "/src/app/" cut the same prefix. A root of
    // "/" becomes empty and then cuts nothing.
    while (!root.empty() && root.back() == '/') {
        root.remove_suffix(1);
    }
    // The size check comes first: it guarantees that path[root.size()] exists and that something
    // is left after the separator is removed.
    if (!root.empty() && path.size() > root.size() + 1 && path.substr(0, root.size()) == root &&
        path[root.size()] == '/') {
        path.remove_prefix(root.size() + 1);
    }
    return std::string(path);
}

// A test suite's set-up state: set up before its first test runs, torn
// down after its last one in this run.
struct SuiteState {
    // True from just before the set-up hook until the tear-down. UnitTest::Run looks at it after
    // the run to find suites that still need tearing down.
    bool set_up = false;
    // The suite's runnable tests that have not ended yet. UnitTest::Run counts them from the
    // selected tests, and tear_down_suite counts them down.
    std::size_t remaining = 0;
    // How many tests have entered set_up_suite. It serves to find the first one, which announces
    // the suite to the listeners.
    std::size_t started = 0;
    // A GTEST_SKIP in SetUpTestSuite skips every test of the suite.
    std::optional<std::string> skipped;
};
// One mutex for the states of all suites. It stays locked while a suite's hook runs, so a second
// test of the suite waits on its thread until the set-up is complete instead of starting on
// half-built shared data.
std::mutex suite_mutex;
// Rebuilt by each UnitTest::Run from the tests it selected, and read and changed by the test
// threads under suite_mutex.
std::map<const TestSuite*, SuiteState> suite_states;

// GoogleTest's console shows the run: a failure or a skip is printed where
// it happens, into the test's output, as GoogleTest prints it. Decided from
// the command line before the run, so the children of an isolated run
// decide alike.
std::atomic<bool> googletest_console{false};

// Whether the command line chose one of the runner's own formats.
bool runner_format_chosen(const std::vector<std::string>& runner_args) {
    // Both spellings of the option count: "--format json", which arrives as two arguments, and
    // "--format=json". When one is found, ReportPart prints no GoogleTest failure lines and the
    // program ends with the runner's own status.
    return std::any_of(runner_args.begin(), runner_args.end(), [](const std::string& arg) {
        return arg == "--format" || arg.starts_with("--format=") || arg == "-q" || arg == "--quiet";
    });
}

// Rethrowing is the one standard way to look inside an exception_ptr, so `error` must not be null.
// A std::runtime_error("no file") gives `C++ exception with description "no file"`; a thrown int
// has no text to show and gives the second form.
std::string exception_description(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("C++ exception with description \"") + e.what() + "\"";
    } catch (...) {
        return "Unknown C++ exception";
    }
}

// Calls `step`, turning an escaping exception into a fatal failure of the
// test, as GoogleTest does.
template <class F>
void guarded(F&& step, const char* where, const TestInfo& info) {
    // The runner's two exception types are caught ahead of the catch-all. Otherwise a native
    // assertion or a skip would be reported as an exception that escaped from the step, and its
    // message and position would be lost.
    try {
        step();
    } catch (const test_runner::AssertionFailure& failure) {
        // A native assertion inside a GoogleTest test: its own message.
        internal::ReportPart(TestPartResult::kFatalFailure, failure.position().file,
                             static_cast<int>(failure.position().line),
                             static_cast<int>(failure.position().column), failure.message());
    } catch (const test_runner::TestSkipped& skipped) {
        // The skip is kept as a part of the test and not passed on, so that the tear-down, the
        // destructor and the listeners still get their turn. run_test_info tells the runner of the
        // skip at the end.
        internal::MarkSkipped(skipped.reason);
    } catch (...) {
        // Where the exception was thrown is not known here, so the failure is placed at the test's
        // own declaration and `where` names the step.
        internal::ReportPart(
            TestPartResult::kFatalFailure, info.file(), info.line(), 0,
            exception_description(std::current_exception()) + " thrown in " + where + ".");
    }
}

// As in GoogleTest, a listener hears a suite start before SetUpTestSuite
// runs and before its first test starts.
void set_up_suite(TestInfo& info) {
    TestSuite* suite = A::suite_ptr(info);
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(suite_mutex);
        // The old value is compared: the first test to come sees 0 and announces the suite, the
        // next sees 1 and does not. The lock ends with this block, so the listeners are told
        // without suite_mutex held.
        first = suite_states[suite].started++ == 0;
    }
    if (first) {
        for_each_listener([&](TestEventListener& l) {
            l.OnTestSuiteStart(*suite);
            l.OnTestCaseStart(*suite);
        });
    }
    // Taken again and kept through the hook, so that tests of the same suite on other threads wait
    // here until the set-up has finished.
    const std::lock_guard<std::mutex> lock(suite_mutex);
    SuiteState& state = suite_states[suite];
    if (!state.set_up) {
        // Set before the hook runs: a set-up that fails or throws is not tried again by the
        // suite's next test, and its tear-down still takes place.
        state.set_up = true;
        state.skipped.reset();
        if (A::set_up_suite(info) != nullptr) {
            guarded(A::set_up_suite(info), "SetUpTestSuite()", info);
        }
        // run_test_info cleared the result when the test began, so a skip part found here comes
        // from the start of the suite and not from the test body. With several such parts the last
        // message is kept.
        for (const TestPartResult& part : A::parts(A::result(info))) {
            if (part.skipped()) {
                state.skipped = part.message();
            }
        }
    } else if (state.skipped) {
        // The suite is already set up but was skipped: this test gets a skip part of its own with
        // the same message, and run_test_info then builds no fixture for it.
        internal::MarkSkipped(*state.skipped);
    }
}

// Runs TearDownTestSuite after the suite's last test, before that test's
// end is announced, so that its failures count for the test; true when it
// was the last one.
bool tear_down_suite(TestInfo& info) {
    // Held through the hook as well, so no other test can read or change a suite's state while its
    // shared data is being taken down.
    const std::lock_guard<std::mutex> lock(suite_mutex);
    SuiteState& state = suite_states[A::suite_ptr(info)];
    // The first check keeps the unsigned count from wrapping below zero. With three runnable tests
    // the count goes 3, 2, 1, 0, and the third test to end runs the hook, whichever of them that
    // is.
    if (state.remaining > 0 && --state.remaining == 0 && state.set_up) {
        state.set_up = false;
        if (A::tear_down_suite(info) != nullptr) {
            guarded(A::tear_down_suite(info), "TearDownTestSuite()", info);
        }
        // Returned for a suite without a tear-down hook too, because the caller uses it to send
        // the suite's end to the listeners.
        return true;
    }
    return false;
}

// The test function of every GoogleTest test: runs on the test's own
// runner thread, with the TestInfo as its context.
std::optional<std::string> run_test_info(const void* context) {
    // The descriptor carries its context as a const void pointer. The TestInfo behind it was
    // created non-const, so taking the const away to fill in its result is allowed.
    TestInfo& info = *static_cast<TestInfo*>(const_cast<void*>(context));
    {
        // A retry or a repeated round starts with a clean result.
        const std::lock_guard<std::mutex> lock(registry().result_mutex);
        // Parts left over from an earlier attempt would make HasFatalFailure() or IsSkipped() true
        // below, and the retry would never reach its test body.
        A::parts(A::result(info)).clear();
        A::failed_in_run(A::result(info)) = false;
    }
    // Both are set before the suite's set-up and the first listener call, since a part reported
    // from there finds its test through current_test().
    current_on_thread = &info;
    current_anywhere = &info;
    set_up_suite(info);
    for_each_listener([&](TestEventListener& l) { l.OnTestStart(info); });
    // A fatal failure or a skip in the suite's set-up, or from a listener, means that no fixture
    // is built. The rest of the function still runs, so the suite's count goes down and the test's
    // end is announced.
    if (!Test::HasFatalFailure() && !Test::IsSkipped()) {
        Test* test = nullptr;
        // If the constructor throws, `test` stays null and there is nothing to run or delete; the
        // guard has already recorded the failure.
        guarded([&] { test = A::factory(info)(); }, "the test fixture's constructor", info);
        if (test != nullptr) {
            // Test::Run guards its own three steps, so what they throw has become parts of the
            // result by the time the fixture is deleted.
            A::run(*test);
            // A destructor is noexcept unless it is declared or made otherwise, so the guard
            // matters for those that may throw. The delete comes before the test's end is
            // announced, so a failure reported by a destructor still counts for this test.
            guarded([&] { delete test; }, "the test fixture's destructor", info);
        }
    }
    // Remembered and not acted on at once: the listeners must hear the end of the test before the
    // end of its suite.
    const bool suite_ended = tear_down_suite(info);
    for_each_listener([&](TestEventListener& l) { l.OnTestEnd(info); });
    if (suite_ended) {
        TestSuite& suite = *A::suite_ptr(info);
        for_each_listener([&](TestEventListener& l) {
            l.OnTestSuiteEnd(suite);
            l.OnTestCaseEnd(suite);
        });
    }
    // The runner may use this thread for another test later, so the pointer must not outlast this
    // one.
    current_on_thread = nullptr;
    const TestResult& result = *info.result();
    // A test that both skipped and failed counts as failed. Its failures have already gone to the
    // runner through ReportPart, so nothing is added here.
    if (result.Skipped() && !result.Failed()) {
        std::string reason;
        for (const TestPartResult& part : A::parts(A::result(info))) {
            // The loop runs on to the last skip part, whose message becomes the reason.
            if (part.skipped()) {
                reason = part.message();
            }
        }
        test_runner::skip(reason);
    }
    // Returned after a failed test too: ReportPart has given each failure to the runner through
    // record_failure, so there is no separate error to hand back.
    return std::nullopt;
}

// Brings the runner's results back into the TestInfos, on the main thread.
class ResultCollector final : public test_runner::Reporter {
  public:
    // Runs after a test is over and takes over what the runner alone knows: the verdict, the time
    // and the text of a failure the test could not record itself.
    void on_result(const test_runner::CompletedTest& test,
                   const test_runner::RunState& /*state*/) override {
        auto* info = static_cast<TestInfo*>(const_cast<void*>(test.desc.context));
        // The function pointer tells a GoogleTest test from a test registered with the runner in
        // another way. The context of such a test is no TestInfo, so the pointer cast above must
        // not be used before this check.
        if (info == nullptr || test.desc.context_fn != &run_test_info) {
            return;
        }
        const std::lock_guard<std::mutex> lock(registry().result_mutex);
        TestResult& result = A::result(*info);
        const test_runner::ResultKind kind = test.result.kind;
        // With this flag TestResult::Failed() is true even when the test has no failed part, as
        // after a crash or a time limit.
        A::failed_in_run(result) = kind == test_runner::ResultKind::failed ||
                                   kind == test_runner::ResultKind::failed_with_message;
        // The runner reports a skip, yet the test is neither disabled nor holds a skip part of its
        // own. One is added from the runner's message, so that Skipped() and the counts agree with
        // the runner.
        if (kind == test_runner::ResultKind::ignored && !test.desc.ignore && !result.Skipped()) {
            A::parts(result).emplace_back(TestPartResult::kSkip, info->file(), info->line(),
                                          std::string(test.result.message));
        }
        // The runner's measured time is preferred. Without one, the span from on_test_placement is
        // used, but only if that call was about this same test.
        if (test.exec_time) {
            // The cast cuts off fractions, so 1.9 ms is kept as 1.
            A::elapsed(result) =
                std::chrono::duration_cast<std::chrono::milliseconds>(*test.exec_time).count();
        } else if (placed_ == info) {
            A::elapsed(result) = placed_elapsed_;
        }
        if (placed_ == info) {
            A::start(result) = placed_start_;
        }
        // What the runner said of a failure the test's own parts do not
        // hold (a crash, a time limit, or parts that stayed in a child
        // process), for the XML report.
        if (kind == test_runner::ResultKind::failed_with_message) {
            runner_failures_[info] = test.result.message;
        } else if (kind == test_runner::ResultKind::failed) {
            // `own` is the captured output without the report the runner puts at its end, so
            // cutting as many characters off the front leaves that report. With 500 characters
            // captured and 420 of them the test's own, the last 80 are kept.
            const std::string own = internal::WithoutRunnerReport(test.captured, test.desc.name);
            runner_failures_[info] = test.captured.substr(own.size());
        } else {
            // A retry that did not fail drops the text of the failed attempt before it, so the XML
            // report does not show an outdated failure.
            runner_failures_.erase(info);
        }
        ran_.push_back(info);
    }

    // on_result uses these values only for the test they were taken from, so the placement has to
    // arrive before the result of the same test.
    void on_test_placement(const test_runner::TestDescriptor& test,
                           const test_runner::TestPlacement& placement) override {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        placed_ = static_cast<const TestInfo*>(test.context);
        placed_elapsed_ =
            duration_cast<milliseconds>(placement.finished - placement.started).count();
        // A steady clock has no calendar time. The test's age is therefore measured on it and
        // taken off the system clock: a test that started 250 ms ago gets the current system time
        // less 250 ms.
        const auto ago = std::chrono::steady_clock::now() - placement.started;
        placed_start_ =
            duration_cast<milliseconds>((std::chrono::system_clock::now() - ago).time_since_epoch())
                .count();
    }

    std::vector<TestInfo*> ran_;
    // Keyed by test and handed to the XML writer by UnitTest::Run. A test without an entry has no
    // failure text from the runner.
    std::map<const TestInfo*, std::string> runner_failures_;

  private:
    // Used to compare identities and not followed, so it does not matter that a descriptor's
    // context is cast without a check.
    const TestInfo* placed_ = nullptr;
    TimeInMillis placed_elapsed_ = 0;
    TimeInMillis placed_start_ = 0;
};

// ---------------------------------------------------------------------------
// Flags.

// GoogleTest's filter: positive patterns, then after '-' negative ones,
// each ':'-separated, with '*' and '?' as wildcards.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    // Matches from left to right and goes back to the last '*' when it gets stuck. `p` and `t` are
    // the places in pattern and text, `star` is where the last '*' stood and `mark` is where the
    // text it has swallowed so far ends.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            // The star begins by matching nothing; each later mismatch makes it swallow one
            // character more.
            mark = t;
        } else if (star != std::string_view::npos) {
            // Pattern "*ab" on "aab": the star takes nothing, 'a' matches, then 'b' meets the
            // second 'a'. The pattern returns to just after the star, the text to position 1, and
            // "ab" matches. Going back to the last star is enough, because an earlier one has
            // already been satisfied with the shortest text.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up. Stars that are left match nothing, so "Foo*" accepts "Foo"; any other
    // character left in the pattern makes the match fail.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Tries the patterns between the ':' signs until one matches. "A.*:B.x" selects whatever begins
// with "A." and the one name "B.x".
bool matches_any(std::string_view patterns, std::string_view name) {
    std::size_t start = 0;
    // `<=` and not `<`: after the last pattern `start` is one past the size, which ends the loop,
    // while a start equal to the size is an empty last pattern and still a valid argument for
    // substr.
    while (start <= patterns.size()) {
        const std::size_t end = std::min(patterns.find(':', start), patterns.size());
        if (wildcard_match(patterns.substr(start, end - start), name)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The filter is split at its first '-'. "Foo.*-Foo.Slow*" takes Foo.Fast and leaves out Foo.SlowA.
// In "-Foo.Slow*" the positive part is empty, which selects every name the negative patterns do
// not match.
bool filter_selects(const std::string& filter, std::string_view name) {
    const std::size_t dash = filter.find('-');
    const std::string_view positive = dash == std::string::npos
                                          ? std::string_view(filter)
                                          : std::string_view(filter).substr(0, dash);
    const std::string_view negative =
        dash == std::string::npos ? std::string_view() : std::string_view(filter).substr(dash + 1);
    const bool included = positive.empty() ? true : matches_any(positive, name);
    return included && (negative.empty() || !matches_any(negative, name));
}

// Only the listed spellings are false; any other text, such as "1" or "yes", turns the flag on.
bool flag_true(std::string_view value) {
    return !(value == "0" || value == "f" || value == "F" || value == "false" || value == "FALSE" ||
             value == "no");
}

// Sets the flag `name` from `value`; false when GoogleTest has no such flag.
bool set_flag(std::string_view name, std::optional<std::string_view> value) {
    // A missing value reads as empty text. The string flags become empty by it, while as_bool
    // looks at the optional itself to tell "--gtest_brief" from "--gtest_brief=0".
    const std::string_view text = value.value_or("");
    // std::stoi throws on text that does not start with a number and on one too large for an int.
    // The flag then keeps the value it had, and a warning is printed.
    const auto as_int = [&](int& flag) {
        try {
            flag = std::stoi(std::string(text));
        } catch (...) {
            // A string_view need not end in a NUL, so the lengths are given to printf, which takes
            // them as int.
            std::fprintf(stderr, "warning: --gtest_%.*s takes a number, not \"%.*s\"\n",
                         static_cast<int>(name.size()), name.data(), static_cast<int>(text.size()),
                         text.data());
        }
    };
    // A flag named without a value is switched on: "--gtest_shuffle" means the same as
    // "--gtest_shuffle=1".
    const auto as_bool = [&](bool& flag) { flag = !value || flag_true(text); };
    if (name == "filter") {
        FLAGS_gtest_filter = std::string(text);
    } else if (name == "also_run_disabled_tests") {
        as_bool(FLAGS_gtest_also_run_disabled_tests);
    } else if (name == "list_tests") {
        as_bool(FLAGS_gtest_list_tests);
    } else if (name == "output") {
        FLAGS_gtest_output = std::string(text);
    } else if (name == "repeat") {
        as_int(FLAGS_gtest_repeat);
    } else if (name == "shuffle") {
        as_bool(FLAGS_gtest_shuffle);
    } else if (name == "random_seed") {
        as_int(FLAGS_gtest_random_seed);
    } else if (name == "brief") {
        as_bool(FLAGS_gtest_brief);
    } else if (name == "fail_fast") {
        as_bool(FLAGS_gtest_fail_fast);
    } else if (name == "color") {
        FLAGS_gtest_color = std::string(text);
    } else if (name == "print_time") {
        as_bool(FLAGS_gtest_print_time);
    } else if (name == "catch_exceptions") {
        as_bool(FLAGS_gtest_catch_exceptions);
    } else if (name == "break_on_failure") {
        as_bool(FLAGS_gtest_break_on_failure);
    } else if (name == "throw_on_failure") {
        as_bool(FLAGS_gtest_throw_on_failure);
    } else if (name == "death_test_style") {
        FLAGS_gtest_death_test_style = std::string(text);
    } else if (name == "death_test_use_fork") {
        as_bool(FLAGS_gtest_death_test_use_fork);
    } else if (name == "stack_trace_depth") {
        as_int(FLAGS_gtest_stack_trace_depth);
    } else if (name == "install_failure_signal_handler") {
        as_bool(FLAGS_gtest_install_failure_signal_handler);
    } else if (name == "recreate_environments_when_repeating") {
        as_bool(FLAGS_gtest_recreate_environments_when_repeating);
    } else if (name == "print_utf8") {
        as_bool(FLAGS_gtest_print_utf8);
    } else if (name == "show_internal_stack_frames") {
        as_bool(FLAGS_gtest_show_internal_stack_frames);
    } else if (name == "stream_result_to") {
        FLAGS_gtest_stream_result_to = std::string(text);
    } else if (name == "flagfile") {
        FLAGS_gtest_flagfile = std::string(text);
    } else if (name == "internal_run_death_test") {
        FLAGS_gtest_internal_run_death_test = std::string(text);
    } else {
        // The caller decides what to do with an unknown name: InitGoogleTest warns about it and
        // takes the argument out all the same.
        return false;
    }
    return true;
}

// GTEST_FILTER and the other variables, read before the command line.
void read_environment_flags() {
    // Each name is put in capitals after "GTEST_", so "fail_fast" is read from GTEST_FAIL_FAST.
    // Two names that set_flag knows, flagfile and internal_run_death_test, are not in this list
    // and so can be set on the command line alone.
    static constexpr const char* names[] = {"filter",
                                            "also_run_disabled_tests",
                                            "list_tests",
                                            "output",
                                            "repeat",
                                            "shuffle",
                                            "random_seed",
                                            "brief",
                                            "fail_fast",
                                            "color",
                                            "print_time",
                                            "catch_exceptions",
                                            "break_on_failure",
                                            "throw_on_failure",
                                            "death_test_style",
                                            "death_test_use_fork",
                                            "stack_trace_depth",
                                            "print_utf8",
                                            "show_internal_stack_frames",
                                            "stream_result_to",
                                            "install_failure_signal_handler",
                                            "recreate_environments_when_repeating"};
    for (const char* name : names) {
        std::string variable = "GTEST_";
        for (const char* c = name; *c != '\0'; ++c) {
            // std::toupper is undefined for negative values other than EOF, and plain char may be
            // signed, hence the cast to unsigned char first.
            variable += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
        if (const char* value = std::getenv(variable.c_str())) {
            set_flag(name, std::string_view(value));
        }
    }
}

// "--gtest_NAME[=VALUE]" (or with one dash, or an underscore for the dash
// of GoogleTest's older spelling): the flag's name and value.
std::optional<std::pair<std::string_view, std::optional<std::string_view>>> gtest_flag(
    std::string_view arg) {
    // The returned views point into the text behind `arg`, so that text must outlive them;
    // set_flag makes its own strings of what it keeps.
    for (const std::string_view lead : {"--gtest_", "-gtest_", "/gtest_"}) {
        if (arg.substr(0, lead.size()) == lead) {
            arg.remove_prefix(lead.size());
            const std::size_t equals = arg.find('=');
            // No '=' gives an empty optional, and "--gtest_color=" gives an empty text; the
            // boolean flags depend on the difference. The split is at the first '=', so a value
            // may contain more of them.
            if (equals == std::string_view::npos) {
                return std::pair{arg, std::optional<std::string_view>()};
            }
            return std::pair{arg.substr(0, equals),
                             std::optional<std::string_view>(arg.substr(equals + 1))};
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// GoogleTest's sharding: GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX.

struct GoogleTestShard {
    // Counted from 0 and below `total`, which read_shard checks. The defaults describe a single
    // shard that holds every test.
    std::size_t index = 0;
    std::size_t total = 1;
};

// The whole text must be a number. "12" gives 12, while "", "12x", "-1" and " 12" give nothing,
// since from_chars takes no blank and, for an unsigned type, no sign. A number too large for
// size_t is refused as well.
std::optional<std::size_t> shard_number(const char* text) {
    std::size_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    // `at != end` catches text after the digits, which from_chars alone does not report as an
    // error.
    if (error != std::errc() || at != end || at == text) {
        return std::nullopt;
    }
    return value;
}

// The shard the variables name; nothing when neither is set, an error
// when only one is, or either is not a number, or the index is not below
// the total.
std::variant<std::optional<GoogleTestShard>, std::string> read_shard() {
    const char* total_text = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index_text = std::getenv("GTEST_SHARD_INDEX");
    if (total_text == nullptr && index_text == nullptr) {
        return std::nullopt;
    }
    if (total_text == nullptr) {
        return std::string("GTEST_SHARD_INDEX is set without GTEST_TOTAL_SHARDS");
    }
    if (index_text == nullptr) {
        return std::string("GTEST_TOTAL_SHARDS is set without GTEST_SHARD_INDEX");
    }
    const std::optional<std::size_t> total = shard_number(total_text);
    const std::optional<std::size_t> index = shard_number(index_text);
    // A total of 0 must not get past this point: take_shard divides by it.
    if (!total || *total == 0) {
        return "GTEST_TOTAL_SHARDS must be a number above 0 (was `" + std::string(total_text) +
               "`)";
    }
    // Checked after the total, so *total is known to hold a value, both for the comparison and for
    // the message.
    if (!index || *index >= *total) {
        return "GTEST_SHARD_INDEX must be a number below GTEST_TOTAL_SHARDS (was `" +
               std::string(index_text) + "` of " + std::to_string(*total) + ")";
    }
    return GoogleTestShard{*index, *total};
}

// The tests of `shard`, as GoogleTest deals them: the runnable tests in
// order, the i-th to shard i % total. A test that will not run (disabled)
// goes with the runnable test that would come next, and counts for none.
std::vector<TestInfo*> take_shard(const std::vector<TestInfo*>& tests, GoogleTestShard shard) {
    // With the tests a, b (disabled), c, d and two shards, a goes to shard 0 and raises the count
    // to 1. Now b is dealt to shard 1 without raising it, c follows to shard 1, and d, at count 2,
    // comes back to shard 0.
    std::vector<TestInfo*> share;
    std::size_t runnable = 0;
    for (TestInfo* test : tests) {
        // Decided before the count goes up, so that a disabled test shares the number of the
        // runnable test after it.
        const bool mine = runnable % shard.total == shard.index;
        if (test->should_run()) {
            ++runnable;
        }
        if (mine) {
            share.push_back(test);
        } else {
            // The flag is changed in the TestInfo itself: the suites' counts look at should_run(),
            // so tests of other shards are left out of them.
            A::should_run(*test) = false;
        }
    }
    return share;
}

// ---------------------------------------------------------------------------
// Registration into suites, and the listing.

void register_all() {
    Registry& r = registry();
    // UnitTest::Run and the suite getters both call this, in either order, and whichever comes
    // first does the work.
    if (r.registered) {
        return;
    }
    // Set before the work starts, so a deferred registration that asks UnitTest for a suite count
    // returns at once from the nested call instead of running the list again.
    r.registered = true;
    // Deferred registrations may add further deferred ones: run by index.
    for (std::size_t i = 0; i < r.deferred.size(); ++i) {
        // A copy, not a reference: the work may push another registration, and the growing vector
        // would move the very function that is running.
        const std::function<void()> work = r.deferred[i];
        work();
    }
    std::map<std::string, TestSuite*> by_name;
    for (const std::unique_ptr<TestInfo>& test : r.tests) {
        // A new map entry starts as null, which marks the first test of a suite. Tests with the
        // same suite name share one TestSuite, even when they were registered far apart.
        TestSuite*& suite = by_name[test->test_suite_name()];
        if (suite == nullptr) {
            suite = &r.suites.emplace_back();
            A::suite_name(*suite) = test->test_suite_name();
            // The suite takes its type parameter from its first test.
            A::suite_type_param(*suite) = A::type_param(*test);
        }
        // set_up_suite and tear_down_suite find their state through this pointer, so it must be in
        // place before a test runs.
        A::suite_ptr(*test) = suite;
        A::tests(*suite).push_back(test.get());
    }
}

// The tests in GoogleTest's order: by suite in order of each suite's first
// test, then as registered.
std::vector<TestInfo*> ordered_tests() {
    // Tests registered as A.x, B.x, A.y come out as A.x, A.y, B.x. Keeping a suite's tests
    // together lets the listing print its heading once, and in a run in this order keeps its
    // set-up and tear-down around its own tests.
    std::vector<TestInfo*> tests;
    for (TestSuite& suite : registry().suites) {
        tests.insert(tests.end(), A::tests(suite).begin(), A::tests(suite).end());
    }
    return tests;
}

void print_listing(const std::vector<TestInfo*>& tests) {
    const TestSuite* suite = nullptr;
    for (TestInfo* test : tests) {
        // The heading is printed when the suite changes. This relies on the order made by
        // ordered_tests(); mixed suites would repeat their headings.
        if (A::suite_ptr(*test) != suite) {
            suite = A::suite_ptr(*test);
            std::printf("%s.", suite->name());
            if (suite->type_param() != nullptr) {
                std::printf("  # TypeParam = %s", suite->type_param());
            }
            std::printf("\n");
        }
        std::printf("  %s", test->name());
        if (test->value_param() != nullptr) {
            std::printf("  # GetParam() = %s", test->value_param());
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Where --gtest_output=xml[:PATH] puts the report.
std::optional<std::string> xml_output_path(const std::string& output, const std::string& program) {
    if (output.empty()) {
        return std::nullopt;
    }
    // The first colon ends the format, so the path may contain more of them: "xml:C:/r.xml" gives
    // "C:/r.xml". Without a colon, substr takes the whole text as the format.
    const std::size_t colon = output.find(':');
    const std::string format = output.substr(0, colon);
    if (format != "xml") {
        std::fprintf(stderr,
                     "warning: --gtest_output=%s: only the xml format is written; no report "
                     "file is made\n",
                     output.c_str());
        return std::nullopt;
    }
    // "xml" alone gives test_detail.xml in the working directory. "xml:out/" names a directory,
    // and the program "bin/unit" then writes out/unit.xml.
    std::string path = colon == std::string::npos ? "test_detail.xml" : output.substr(colon + 1);
    if (!path.empty() && path.back() == '/') {
        const std::size_t slash = program.find_last_of('/');
        path += (slash == std::string::npos ? program : program.substr(slash + 1)) + ".xml";
    }
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Results and parts.

bool TestResult::Skipped() const {
    // A failure outweighs a skip, so a test that skipped and then failed in its tear-down counts
    // as failed and not as both.
    return !Failed() && std::any_of(parts_.begin(), parts_.end(),
                                    [](const TestPartResult& p) { return p.skipped(); });
}
bool TestResult::Failed() const {
    // The first half is the runner's verdict, set once the test is over; the second is what the
    // test reported itself, which is already true while it runs.
    return failed_in_run_ || std::any_of(parts_.begin(), parts_.end(),
                                         [](const TestPartResult& p) { return p.failed(); });
}
bool TestResult::HasFatalFailure() const {
    // Looks at the recorded parts and not at the runner's verdict, so it can be asked in the
    // middle of a test to decide whether the next step should run.
    return std::any_of(parts_.begin(), parts_.end(),
                       [](const TestPartResult& p) { return p.fatally_failed(); });
}
bool TestResult::HasNonfatalFailure() const {
    return std::any_of(parts_.begin(), parts_.end(),
                       [](const TestPartResult& p) { return p.nonfatally_failed(); });
}

// Out of range, a std::out_of_range: the test fails with it, the run goes on.
const TestPartResult& TestPartResultArray::GetTestPartResult(int index) const {
    // A negative index turns into a very large unsigned one, so at() rejects it in the same way as
    // one past the end.
    return array_.at(static_cast<std::size_t>(index));
}

// The form in which CheckSingleFailure lists unexpected parts, for example "a.cpp:12: Fatal
// failure:", followed by the message on lines of its own.
std::ostream& operator<<(std::ostream& os, const TestPartResult& result) {
    const char* kind = result.type() == TestPartResult::kSuccess        ? "Success"
                       : result.type() == TestPartResult::kSkip         ? "Skipped"
                       : result.type() == TestPartResult::kFatalFailure ? "Fatal failure"
                                                                        : "Non-fatal failure";
    // The file with the platform's separators, as the reports name it.
    return os << internal::FileAsShown(result.file_name(), "") << ":" << result.line_number()
              << ": " << kind << ":\n"
              << result.message() << "\n";
}

AssertionResult AssertionSuccess() {
    return AssertionResult(true);
}
AssertionResult AssertionFailure() {
    return AssertionResult(false);
}
AssertionResult AssertionFailure(const Message& message) {
    return AssertionFailure() << message;
}

// ---------------------------------------------------------------------------
// Test, suites, listeners, the unit test.

Test::Test() = default;
Test::~Test() = default;
void Test::SetUp() {}
void Test::TearDown() {}

void Test::Run() {
    // Dereferenced without a check: this must run while the test is the current one, as it is when
    // run_test_info calls it.
    const TestInfo& info = *current_test();
    guarded([this] { SetUp(); }, "SetUp()", info);
    // A fatal failure or a skip in SetUp() leaves out the body. A non-fatal failure does not, so
    // the body then runs in a test that has already failed.
    if (!HasFatalFailure() && !IsSkipped()) {
        guarded([this] { TestBody(); }, "the test body", info);
    }
    // Not conditional: what a half-finished SetUp() has acquired is released even when the body
    // was left out or threw.
    guarded([this] { TearDown(); }, "TearDown()", info);
}

// Asks the current test, so helper functions and threads started by a test can call it too.
// Outside a test it is false.
bool Test::HasFatalFailure() {
    const TestInfo* info = current_test();
    return info != nullptr && info->result()->HasFatalFailure();
}
bool Test::HasNonfatalFailure() {
    const TestInfo* info = current_test();
    return info != nullptr && info->result()->HasNonfatalFailure();
}
bool Test::IsSkipped() {
    const TestInfo* info = current_test();
    return info != nullptr && info->result()->Skipped();
}
void Test::RecordProperty(const std::string& key, const std::string& value) {
    // Outside a test there is no result to attach the property to, and the call does nothing.
    TestInfo* info = current_test();
    if (info != nullptr) {
        const std::lock_guard<std::mutex> lock(registry().result_mutex);
        // A key recorded twice is appended twice; an earlier value is not replaced.
        A::properties(A::result(*info)).emplace_back(key, value);
    }
}

bool TestSuite::should_run() const {
    return test_to_run_count() > 0;
}
// Counts what UnitTest::Run has marked after the filter, the disabled prefix and the shard, so the
// number is meaningful once those marks are made.
int TestSuite::test_to_run_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(),
                                          [](const TestInfo* t) { return t->should_run(); }));
}
// Like the two counts below it, this leaves out tests that were not to run, so a test that was
// filtered out does not pass for a successful one.
int TestSuite::successful_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(), [](const TestInfo* t) {
        return t->should_run() && t->result()->Passed();
    }));
}
int TestSuite::skipped_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(), [](const TestInfo* t) {
        return t->should_run() && t->result()->Skipped();
    }));
}
int TestSuite::failed_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(), [](const TestInfo* t) {
        return t->should_run() && t->result()->Failed();
    }));
}
int TestSuite::disabled_test_count() const {
    return static_cast<int>(std::count_if(tests_.begin(), tests_.end(), [](const TestInfo* t) {
        return !t->should_run() && std::string_view(t->name()).starts_with("DISABLED_");
    }));
}
// The sum of the tests' own times. With tests running side by side it can be longer than the time
// that passed on the clock.
TimeInMillis TestSuite::elapsed_time() const {
    TimeInMillis total = 0;
    for (const TestInfo* test : tests_) {
        total += test->result()->elapsed_time();
    }
    return total;
}

// A listener that does nothing stands in the printer's place, since the console is written by
// GoogleTestConsole. A program that releases the default printer and deletes it still gets a real
// object.
TestEventListeners::TestEventListeners() : printer_(new EmptyTestEventListener()) {
    // Pushed directly and not through Append: for the registry's own list this constructor runs
    // while registry() is still initialising its static, and Append would call registry() again in
    // the middle of that.
    listeners_.push_back(printer_);
}
// The list owns its listeners. One that was appended must not be deleted by the program unless
// Release has handed it back.
TestEventListeners::~TestEventListeners() {
    for (TestEventListener* listener : listeners_) {
        delete listener;
    }
}
void TestEventListeners::Append(TestEventListener* listener) {
    const std::lock_guard<std::recursive_mutex> lock(registry().listener_mutex);
    listeners_.push_back(listener);
}
// Gives ownership back to the caller without deleting the listener. One that is not in the list
// gives null, so the caller does not take over something the list did not own.
TestEventListener* TestEventListeners::Release(TestEventListener* listener) {
    const std::lock_guard<std::recursive_mutex> lock(registry().listener_mutex);
    const auto at = std::find(listeners_.begin(), listeners_.end(), listener);
    if (at == listeners_.end()) {
        return nullptr;
    }
    listeners_.erase(at);
    if (listener == printer_) {
        // Otherwise the member would go on pointing to an object that the caller may delete.
        printer_ = nullptr;
    }
    return listener;
}

// The registry takes ownership; the pointer returned is for the program's use and must not be
// deleted by it. Null is passed back and not stored.
Environment* AddGlobalTestEnvironment(Environment* env) {
    if (env != nullptr) {
        registry().environments.emplace_back(env);
    }
    return env;
}

UnitTest* UnitTest::GetInstance() {
    static UnitTest instance;
    return &instance;
}

const TestSuite* UnitTest::current_test_suite() const {
    const TestInfo* info = current_test();
    // The const is cast away because the access function takes a non-const TestInfo; nothing is
    // changed through it.
    return info != nullptr ? A::suite_ptr(*const_cast<TestInfo*>(info)) : nullptr;
}
const TestInfo* UnitTest::current_test_info() const {
    return current_test();
}
int UnitTest::random_seed() const {
    return registry().random_seed;
}
TestEventListeners& UnitTest::listeners() {
    return registry().listeners;
}
int UnitTest::total_test_suite_count() const {
    // A program may ask before RUN_ALL_TESTS, when no suite has been built yet, so the grouping is
    // made sure of first. The other getters that call register_all() do so for the same reason.
    register_all();
    return static_cast<int>(registry().suites.size());
}
int UnitTest::test_suite_to_run_count() const {
    register_all();
    return static_cast<int>(std::count_if(registry().suites.begin(), registry().suites.end(),
                                          [](const TestSuite& s) { return s.should_run(); }));
}
int UnitTest::successful_test_suite_count() const {
    return static_cast<int>(
        std::count_if(registry().suites.begin(), registry().suites.end(),
                      [](const TestSuite& s) { return s.should_run() && s.Passed(); }));
}
int UnitTest::failed_test_suite_count() const {
    return static_cast<int>(std::count_if(registry().suites.begin(), registry().suites.end(),
                                          [](const TestSuite& s) { return s.Failed(); }));
}
const TestSuite* UnitTest::GetTestSuite(int i) const {
    register_all();
    // An index that is negative or past the end gives null. The sign is checked before the cast,
    // which would turn a negative number into a huge one.
    return i >= 0 && static_cast<std::size_t>(i) < registry().suites.size()
               ? &registry().suites[static_cast<std::size_t>(i)]
               : nullptr;
}

namespace {
// Adds up one count over the suites. It sees suites that register_all() has already built, so the
// sums are 0 before that.
template <class Count>
int sum_over_suites(Count count) {
    int total = 0;
    for (const TestSuite& suite : registry().suites) {
        total += count(suite);
    }
    return total;
}
}  // namespace

int UnitTest::successful_test_count() const {
    return sum_over_suites([](const TestSuite& s) { return s.successful_test_count(); });
}
int UnitTest::skipped_test_count() const {
    return sum_over_suites([](const TestSuite& s) { return s.skipped_test_count(); });
}
int UnitTest::failed_test_count() const {
    return sum_over_suites([](const TestSuite& s) { return s.failed_test_count(); });
}
int UnitTest::disabled_test_count() const {
    return sum_over_suites([](const TestSuite& s) { return s.disabled_test_count(); });
}
int UnitTest::total_test_count() const {
    return sum_over_suites([](const TestSuite& s) { return s.total_test_count(); });
}
int UnitTest::test_to_run_count() const {
    return sum_over_suites([](const TestSuite& s) { return s.test_to_run_count(); });
}
TimeInMillis UnitTest::start_timestamp() const {
    return registry().start;
}
TimeInMillis UnitTest::elapsed_time() const {
    return registry().elapsed;
}
bool UnitTest::Failed() const {
    // A failure outside the tests, such as one in an environment's set-up, fails the program even
    // when no single test failed.
    return failed_test_count() > 0 || registry().ad_hoc.Failed();
}
const TestResult& UnitTest::ad_hoc_test_result() const {
    return registry().ad_hoc;
}

// ---------------------------------------------------------------------------
// Initialisation and the run.

namespace {
// A directory named by `variable`, ending in `separator`; nullopt when the
// variable is unset or empty.
std::optional<std::string> directory_from(const char* variable, char separator) {
    const char* value = std::getenv(variable);
    // A variable set to an empty text is treated like one that is not set. This also makes the
    // call to back() below valid.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    std::string directory = value;
    // The result ends in exactly the separator that callers need to append a file name directly:
    // "/scratch" becomes "/scratch/", and "/scratch/" stays as it is.
    if (directory.back() != separator) {
        directory += separator;
    }
    return directory;
}
}  // namespace

std::string TempDir() {
#if defined(_WIN32)
    return directory_from("TEMP", '\\').value_or("\\temp\\");
#else
    // TEST_TMPDIR comes first, so a test engine that gives each test its own directory wins over
    // the system's TMPDIR; "/tmp/" is the last resort.
    if (auto directory = directory_from("TEST_TMPDIR", '/')) {
        return *directory;
    }
    return directory_from("TMPDIR", '/').value_or("/tmp/");
#endif
}

std::string SrcDir() {
    if (auto directory = directory_from("TEST_SRCDIR", '/')) {
        return *directory;
    }
    const std::string& program = registry().program;
    // Both kinds of separator are looked for. The program "build/unit" gives "build/", and a bare
    // "unit" gives "./".
    const std::size_t slash = program.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : program.substr(0, slash + 1);
}

namespace internal {
std::vector<std::string> GetArgvs() {
    // The arguments as they were before InitGoogleTest took any out, including GoogleTest's flags
    // and the runner's options.
    return registry().original_args;
}
bool AlwaysTrue() {
    // Read through volatile, so that no optimiser folds it away.
    static volatile bool always = true;
    return always;
}
}  // namespace internal

void InitGoogleTest() {
    // An argv entry is a pointer to writable characters, which a string literal cannot provide, so
    // the name lives in an array.
    static char program[] = "test";
    char* argv[] = {program, nullptr};
    int argc = 1;
    InitGoogleTest(&argc, argv);
}

void InitGoogleTest(int* argc, char** argv) {
    Registry& r = registry();
    if (r.initialised) {
        return;
    }
    r.initialised = true;
    // Read before the arguments, so that a flag on the command line overwrites the value from the
    // environment.
    read_environment_flags();
    r.original_args.clear();
    for (int i = 0; i < *argc; ++i) {
        r.original_args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    if (*argc > 0 && argv[0] != nullptr) {
        r.program = argv[0];
    }
    // GoogleTest's flags and the runner's options are taken out; the
    // suite's own arguments stay, in order, for main.
    int kept = *argc > 0 ? 1 : 0;
    // Compacts argv in place. `kept` is the next free slot and does not run ahead of `i`, so no
    // argument is overwritten before it is read. From "unit --gtest_brief --mine x" the program
    // keeps "unit --mine x" and an argc of 3.
    for (int i = kept; i < *argc; ++i) {
        const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (const auto flag = gtest_flag(arg)) {
            if (!set_flag(flag->first, flag->second)) {
                std::fprintf(stderr, "warning: unknown GoogleTest flag %s is ignored\n",
                             std::string(arg).c_str());
            }
            // Reached for an unknown GoogleTest flag too, so the suite's own main does not see it.
            continue;
        }
        // An option may take the next argument as its value, so the runner is shown everything
        // from here on and answers how many arguments belong to the option; 0 means that it is not
        // one of its own.
        std::vector<std::string> rest(argv + i, argv + *argc);
        if (const std::size_t length = test_runner::option_length(rest); length > 0) {
            for (std::size_t j = 0; j < length; ++j) {
                r.runner_args.push_back(rest[j]);
            }
            // The loop adds the last step itself: an option of two arguments moves `i` by 1 here
            // and by 1 there.
            i += static_cast<int>(length) - 1;
            continue;
        }
        argv[kept++] = argv[i];
    }
    *argc = kept;
    // A null goes after the last kept argument, as main's argv must end. When nothing was taken
    // out the array already ends with one, and no write is needed.
    if (kept < static_cast<int>(r.original_args.size())) {
        argv[kept] = nullptr;
    }
}

// Works in a fixed order: mark and select the tests, list them or take the shard, turn them into
// descriptors, and translate the flags into the runner's arguments and environment. Then the
// environments are set up, the runner runs the tests, what is still set up is torn down, and the
// report is written. Each step uses the marks left on the TestInfos by the one before.
int UnitTest::Run() {
    Registry& r = registry();
    // A program that did not call InitGoogleTest still gets the GTEST_ variables, because the call
    // without arguments reads them.
    if (!r.initialised) {
        InitGoogleTest();
    }
    register_all();
    const std::vector<TestInfo*> all = ordered_tests();
    std::vector<TestInfo*> selected;
    for (TestInfo* test : all) {
        const bool disabled = std::string_view(test->test_suite_name()).starts_with("DISABLED_") ||
                              std::string_view(test->name()).starts_with("DISABLED_");
        A::disabled(*test) = disabled;
        const bool chosen = filter_selects(FLAGS_gtest_filter, A::full_name(*test));
        // A disabled test that the filter chose is still added to `selected` but marked not to
        // run, so it can be reported as disabled and not silently missing.
        A::should_run(*test) = chosen && (!disabled || FLAGS_gtest_also_run_disabled_tests);
        if (chosen) {
            selected.push_back(test);
        }
    }
    // Comes before the shard is taken, so the list names the tests of all shards, disabled ones
    // included. No listener is called and no environment is set up.
    if (FLAGS_gtest_list_tests) {
        print_listing(selected);
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> shard_environment;
    std::optional<std::pair<std::size_t, std::size_t>> shard_shown;
    const std::vector<TestInfo*> filtered = selected;  // before the shard is taken
    // Passed on under the runner's own name for it, whether or not the run turns out to be a
    // shard.
    if (const char* status_file = std::getenv("GTEST_SHARD_STATUS_FILE")) {
        shard_environment.emplace_back("TEST_SHARD_STATUS_FILE", status_file);
    }
    {
        const std::variant<std::optional<GoogleTestShard>, std::string> shard = read_shard();
        if (const auto* error = std::get_if<std::string>(&shard)) {
            std::fprintf(stderr, "error: %s\n", error->c_str());
            std::fflush(stderr);
            // Bad shard variables end the program here. Running all the tests instead would repeat
            // the same tests in every shard.
            return 101;
        }
        if (const auto& share = std::get<std::optional<GoogleTestShard>>(shard)) {
            selected = take_shard(selected, *share);
            // The index counts from 0 in the variables and from 1 on the console, so index 0 of 4
            // is shown as shard 1.
            shard_shown.emplace(share->index + 1, share->total);
            // The share is taken here; the runner's own sharding, which
            // an engine may ask for through TEST_TOTAL_SHARDS beside these,
            // must not split it again.
            shard_environment.emplace_back("TEST_TOTAL_SHARDS", "1");
            shard_environment.emplace_back("TEST_SHARD_INDEX", "0");
        }
    }

    // The runner's descriptors: a disabled test is an ignored one.
    static std::vector<test_runner::TestDescriptor> descriptors;
    // Descriptors and suite states belong to the process and not to this call, so what an earlier
    // Run left in them is removed first.
    descriptors.clear();
    suite_states.clear();
    for (TestInfo* test : selected) {
        test_runner::TestDescriptor d;
        d.name = A::full_name(*test);
        d.source_file = A::source_file(*test);
        d.start_line = d.end_line = static_cast<std::uint64_t>(test->line());
        d.start_col = 1;
        // The column after the test's name, as if the name began at column 1: a name of four
        // letters ends at 5.
        d.end_col = 1 + std::string_view(test->name()).size();
        d.ignore = !test->should_run();
        // ResultCollector compares this pointer to recognise its own tests, so descriptors made
        // here must use run_test_info and no wrapper around it.
        d.context_fn = &run_test_info;
        d.context = test;
        descriptors.push_back(d);
        if (test->should_run()) {
            // Counts runnable tests only. A disabled one does not go through run_test_info, so
            // counting it would keep the suite's tear-down from coming with its last test.
            ++suite_states[A::suite_ptr(*test)].remaining;
        }
    }

    // The first entry is the program's name, as in argv; the options follow after it.
    std::vector<std::string> args{r.original_args.empty() ? r.program : r.original_args.front()};
    test_runner::RunSettings settings;
    settings.environment = std::move(shard_environment);
    ResultCollector collector;
    // The settings hold plain pointers to the collector here and to the console further down. Both
    // are locals of this function and so outlive the call to run_tests.
    settings.reporter = &collector;
    settings.process_args = r.original_args;
    // The prefix covers both "--test-threads=4" and "--test-threads" with the number as its own
    // argument. One thread is a default and gives way to either of them and to the environment
    // variable.
    const bool threads_given =
        std::getenv("TEST_THREADS") != nullptr ||
        std::any_of(r.runner_args.begin(), r.runner_args.end(),
                    [](const std::string& a) { return a.starts_with("--test-threads"); });
    if (!threads_given) {
        // GoogleTest suites are written for one test at a time.
        settings.environment.emplace_back("TEST_THREADS", "1");
    }
    if (FLAGS_gtest_also_run_disabled_tests) {
        args.emplace_back("--include-ignored");
    }
    // The runner's fail-fast and shuffle are behind its unstable switch.
    bool unstable = false;
    if (FLAGS_gtest_fail_fast) {
        args.emplace_back("--fail-fast");
        unstable = true;
    }
    // Has to be decided before the tests start, because ReportPart reads it to know whether to
    // print a failure where it happens.
    googletest_console = !runner_format_chosen(r.runner_args);
    // GoogleTestConsole gets the brief flag through its plan; with one of the runner's formats the
    // nearest setting is the runner's quiet mode.
    if (FLAGS_gtest_brief && !googletest_console) {
        args.emplace_back("--quiet");
    }
    // Any other value, such as "auto", adds no argument and leaves the choice of colour to the
    // runner.
    if (FLAGS_gtest_color == "yes" || FLAGS_gtest_color == "true" || FLAGS_gtest_color == "t" ||
        FLAGS_gtest_color == "1") {
        args.emplace_back("--color=always");
    } else if (FLAGS_gtest_color == "no" || FLAGS_gtest_color == "false" ||
               FLAGS_gtest_color == "f" || FLAGS_gtest_color == "0") {
        args.emplace_back("--color=never");
    }
    // A negative count means repeating without end in GoogleTest; here it becomes a million
    // rounds.
    if (FLAGS_gtest_repeat < 0) {
        settings.environment.emplace_back("TEST_REPEAT", "1000000");
    } else if (FLAGS_gtest_repeat == 0) {
        // No rounds at all: the run ends successfully before a listener, an environment or a
        // report is touched.
        return 0;
    } else if (FLAGS_gtest_repeat > 1) {
        settings.environment.emplace_back("TEST_REPEAT", std::to_string(FLAGS_gtest_repeat));
    }
    if (FLAGS_gtest_shuffle) {
        unstable = true;
        settings.environment.emplace_back("TEST_SHUFFLE", "1");
        // GoogleTest treats seed 0 as "not chosen", so no seed is passed on in that case.
        if (FLAGS_gtest_random_seed > 0) {
            settings.environment.emplace_back("TEST_SHUFFLE_SEED",
                                              std::to_string(FLAGS_gtest_random_seed));
        }
    }
    // Added once, even when both fail-fast and shuffle asked for it.
    if (unstable) {
        settings.environment.emplace_back("TEST_ALLOW_UNSTABLE", "1");
        args.emplace_back("-U");
        args.emplace_back("unstable-options");
    }
    r.random_seed = FLAGS_gtest_random_seed;
    // GoogleTest's XML, written by the layer once the run is over.
    const std::optional<std::string> xml = xml_output_path(FLAGS_gtest_output, r.program);
    args.insert(args.end(), r.runner_args.begin(), r.runner_args.end());
    internal::ConsolePlan plan;
    // The whole filtered list and not just the shard, because the console also names disabled
    // tests that other shards hold.
    plan.tests.assign(filtered.begin(), filtered.end());
    if (shard_shown) {
        // A set makes each lookup cheap. The flags are pushed in the order of `filtered`, which is
        // also the order of plan.tests, so the two vectors match index by index.
        const std::set<const TestInfo*> here(selected.begin(), selected.end());
        for (const TestInfo* test : filtered) {
            plan.in_shard.push_back(here.count(test) > 0);
        }
    }
    plan.brief = FLAGS_gtest_brief;
    plan.print_time = FLAGS_gtest_print_time;
    plan.run_disabled = FLAGS_gtest_also_run_disabled_tests;
    if (FLAGS_gtest_filter != "*") {
        plan.filter = FLAGS_gtest_filter;
    }
    plan.shard = shard_shown;
    internal::GoogleTestConsole console(std::move(plan));
    settings.console = &console;

    const UnitTest& unit = *this;
    // Two clocks: the steady one measures how long the run takes and is not affected when the
    // system time is changed, and the system clock gives the start as a date.
    const auto start = std::chrono::steady_clock::now();
    r.start = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    for_each_listener([&](TestEventListener& l) { l.OnTestProgramStart(unit); });
    for_each_listener([&](TestEventListener& l) { l.OnTestIterationStart(unit, 0); });
    for_each_listener([&](TestEventListener& l) { l.OnEnvironmentsSetUpStart(unit); });
    // An exception from one environment is recorded and the next one is still set up. On a first
    // run no test is current yet, so the failure goes to the ad hoc result, which is looked at
    // below.
    for (const std::unique_ptr<Environment>& env : r.environments) {
        try {
            env->SetUp();
        } catch (...) {
            internal::ReportPart(TestPartResult::kFatalFailure, "", 0, 0,
                                 exception_description(std::current_exception()) +
                                     " thrown in the environment's SetUp().");
        }
    }
    for_each_listener([&](TestEventListener& l) { l.OnEnvironmentsSetUpEnd(unit); });
    if (r.ad_hoc.Failed()) {
        // A failure before the tests (an environment's set-up, a listener
        // at the start): every selected test is reported, not run, for it.
        std::string reason = "the test program's set-up failed";
        for (int i = 0; i < r.ad_hoc.total_part_count(); ++i) {
            // The first failed part supplies the reason; parts that did not fail are passed over.
            if (r.ad_hoc.GetTestPartResult(i).failed()) {
                reason += std::string(": ") + r.ad_hoc.GetTestPartResult(i).message();
                break;
            }
        }
        settings.not_run_reason = std::move(reason);
    }
    // The environments are set up by now and the suites are not: each suite is set up by its first
    // test, on that test's thread.
    int status = test_runner::run_tests(args, descriptors, settings);
    // Suites whose last test the runner did not run (filtered out by its
    // own options) are torn down here.
    for (auto& [suite, state] : suite_states) {
        // `set_up` is still true where the count of remaining tests did not reach 0. The suite's
        // first registered test supplies the hook and the position for an exception that escapes
        // from it.
        if (state.set_up && !A::tests(*const_cast<TestSuite*>(suite)).empty()) {
            TestInfo& first = *A::tests(*const_cast<TestSuite*>(suite)).front();
            if (A::tear_down_suite(first) != nullptr) {
                guarded(A::tear_down_suite(first), "TearDownTestSuite()", first);
            }
            state.set_up = false;
        }
    }
    for_each_listener([&](TestEventListener& l) { l.OnEnvironmentsTearDownStart(unit); });
    // In reverse, so that an environment built on an earlier one is taken down while the earlier
    // one still stands.
    for (auto env = r.environments.rbegin(); env != r.environments.rend(); ++env) {
        try {
            (*env)->TearDown();
        } catch (...) {
            internal::ReportPart(TestPartResult::kFatalFailure, "", 0, 0,
                                 exception_description(std::current_exception()) +
                                     " thrown in the environment's TearDown().");
        }
    }
    for_each_listener([&](TestEventListener& l) { l.OnEnvironmentsTearDownEnd(unit); });
    // Stored before the report and the last two events, since a listener may ask for
    // elapsed_time() in them.
    r.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
    if (xml) {
        // The report covers the tests of this shard, the disabled ones included.
        const std::vector<const TestInfo*> reported(selected.begin(), selected.end());
        if (const auto error = internal::WriteXmlReport(*xml, reported, collector.runner_failures_,
                                                        r.start, r.elapsed)) {
            std::fprintf(stderr, "error: --gtest_output: %s\n", error->c_str());
            std::fflush(stderr);
            // A report that could not be written fails a run that was otherwise good, while the
            // status of a run with failed tests is kept as it is.
            if (status == 0) {
                status = 101;
            }
        }
    }
    for_each_listener([&](TestEventListener& l) { l.OnTestIterationEnd(unit, 0); });
    for_each_listener([&](TestEventListener& l) { l.OnTestProgramEnd(unit); });
    // Catches what happened outside the tests, for instance in a listener, which the runner's
    // status does not contain.
    if (status == 0 && r.ad_hoc.Failed()) {
        status = 101;
    }
    // GoogleTest's status beside GoogleTest's console; the runner's own
    // (101) beside its formats.
    return googletest_console && status != 0 ? 1 : status;
}

// ---------------------------------------------------------------------------
// The internals the macros use.

namespace internal {

namespace {
// The reporters of ScopedFakeTestPartResultReporter: this thread's, then
// every thread's.
thread_local TestPartResultReporterInterface* thread_part_reporter = nullptr;
// Atomic, so that ReportPart can find out that no reporter is set without taking the mutex below,
// which covers the calls to the reporter.
std::atomic<TestPartResultReporterInterface*> global_part_reporter{nullptr};
std::mutex global_part_reporter_mutex;
}  // namespace

// Returns the reporter that was set before, so the caller can put it back afterwards, and
// reporters can be nested.
TestPartResultReporterInterface* SetThreadPartReporter(TestPartResultReporterInterface* reporter) {
    return std::exchange(thread_part_reporter, reporter);
}
TestPartResultReporterInterface* SetGlobalPartReporter(TestPartResultReporterInterface* reporter) {
    return global_part_reporter.exchange(reporter);
}

// Each result of an assertion or a skip passes through here. A fake reporter takes it and ends the
// matter. Otherwise the part gets its traces, is stored in the current test or in the ad hoc
// result, is printed if GoogleTest's console is in use, and goes to the listeners. A failure
// inside a test is last given to the runner, which would otherwise count the test as passed.
void ReportPart(TestPartResult::Type type, const char* file, int line, int column,
                std::string message) {
    Registry& r = registry();
    TestInfo* info = current_test();
    const TestPartResult part(type, file != nullptr ? file : "", line, message);
    // A part caught by a fake reporter is not the test's: it neither fails
    // the test nor reaches the listeners.
    if (thread_part_reporter != nullptr) {
        // The thread's reporter is asked before the global one, so a check that watches its own
        // thread works inside one that watches them all.
        thread_part_reporter->ReportTestPartResult(part);
        return;
    }
    if (TestPartResultReporterInterface* global = global_part_reporter.load()) {
        // Parts may come from several threads at once; the lock hands them to the reporter one at
        // a time.
        const std::lock_guard<std::mutex> lock(global_part_reporter_mutex);
        global->ReportTestPartResult(part);
        return;
    }
    // The test's part ends with the scoped traces, innermost first, as
    // GoogleTest's does; the runner's reports show them as its contexts.
    std::string traced = message;
    if (part.failed()) {
        const test_runner::Context* trace = test_runner::Context::innermost();
        if (trace != nullptr) {
            traced += "\nGoogle Test trace:";
        }
        // With an outer trace "i=1" and an inner one "j=2", the message ends in "Google Test
        // trace:", then "j=2", then "i=1", each on its own line.
        for (; trace != nullptr; trace = trace->outer()) {
            traced += "\n" + trace->text();
        }
    }
    const TestPartResult kept(type, part.file_name(), line, traced);
    {
        // Released at the end of this block, before the listeners are called: a listener may
        // report a part itself, and this mutex cannot be taken twice by one thread.
        const std::lock_guard<std::mutex> lock(r.result_mutex);
        A::parts(info != nullptr ? A::result(*info) : r.ad_hoc).push_back(kept);
    }
    // An empty file name prints nothing, which covers the skips made by MarkSkipped: they are
    // stored and announced but have no place to point at.
    if (info != nullptr && googletest_console && part.type() != TestPartResult::kSuccess &&
        *part.file_name() != '\0') {
        // Gives "a.cpp:12:" so that editors can jump to the line. A negative line means unknown,
        // and the number is left out.
        const std::string at =
            line >= 0 ? std::string(part.file_name()) + ":" + std::to_string(line) + ":"
                      : std::string(part.file_name()) + ":";
        const std::string shown =
            at + (part.skipped() ? " Skipped\n" : " Failure\n") + traced + "\n";
        // Written in one call, so that lines from another thread do not land in the middle, and by
        // length, so that a NUL inside a message does not cut it short.
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    for_each_listener([&](TestEventListener& l) { l.OnTestPartResult(kept); });
    if (!part.failed()) {
        return;
    }
    if (info == nullptr) {
        // Outside any test: an environment's set-up, a listener at the
        // start of the run. Shown here and failing the run.
        std::fprintf(stderr, "%s:%d: Failure\n%s\n", part.file_name(), line, message.c_str());
        std::fflush(stderr);
        // With no test running there is none for the runner to mark as failed. The part stays in
        // the ad hoc result, from which UnitTest::Run takes the program's status.
        return;
    }
    // Gets the message without the traces, since the runner adds its contexts itself and they
    // would appear twice. A column of 0 means unknown and becomes 1.
    test_runner::record_failure(
        std::move(message),
        test_runner::SourcePosition{part.file_name(), static_cast<std::uint_least32_t>(line),
                                    static_cast<std::uint_least32_t>(column > 0 ? column : 1)});
}

void MarkSkipped(std::string message) {
    ReportPart(TestPartResult::kSkip, "", 0, 0, std::move(message));
}

// The assertion macros assign the streamed message to this object, and the assignment is what
// reports the result. Text the user streamed goes on a new line after the assertion's own; if
// there is none, it stands alone.
void AssertHelper::operator=(const Message& message) const {
    std::string text = message_;
    const std::string user = message.GetString();
    if (!user.empty()) {
        text += text.empty() ? user : "\n" + user;
    }
    // A source location brings a column as well. Without one, 0 is passed, which ReportPart turns
    // into column 1.
    if (site_) {
        ReportPart(type_, site_->file_name(), static_cast<int>(site_->line()),
                   static_cast<int>(site_->column()), std::move(text));
    } else {
        ReportPart(type_, file_, line_, 0, std::move(text));
    }
}

// Builds a TestInfo and puts it in the registry, which owns it; the returned pointer is borrowed.
// It has to happen before register_all() has grouped the tests, since a test added later joins no
// suite and is not run.
TestInfo* MakeAndRegisterTestInfo(std::string suite, std::string name, std::string type_param,
                                  std::string value_param, const char* file, int line,
                                  const char* source_root, SuiteHooks hooks, TestFactory factory) {
    Registry& r = registry();
    TestInfo* info = A::New();
    // Has to come first: the next two lines move `suite` and `name` away.
    A::full_name(*info) = suite + "." + name;
    A::suite(*info) = std::move(suite);
    A::name(*info) = std::move(name);
    A::type_param(*info) = std::move(type_param);
    A::value_param(*info) = std::move(value_param);
    // The pointer is stored and the text is not copied, so it must stay valid for the whole
    // program, as __FILE__ does.
    A::file(*info) = file;
    A::source_file(*info) = relative_path(file, source_root != nullptr ? source_root : "");
    A::line(*info) = line;
    A::set_up_suite(*info) = hooks.set_up;
    A::tear_down_suite(*info) = hooks.tear_down;
    A::factory(*info) = std::move(factory);
    r.tests.emplace_back(info);
    return info;
}

// May be called from inside a deferred registration: register_all() checks the size again in each
// step and reaches the new entry too.
void AddDeferredRegistration(std::function<void()> registration) {
    registry().deferred.push_back(std::move(registration));
}

std::string FileAsShown(const char* file, const char* root) {
    std::string shown = relative_path(file, root != nullptr ? root : "");
#if defined(_WIN32)
    std::replace(shown.begin(), shown.end(), '/', '\\');
#endif
    return shown;
}

std::string TypeNameOf(const std::type_info& type) {
    std::string name = type.name();
#if defined(GTEST_LAYER_HAS_CXXABI_)
    int status = 0;
    // The buffer comes from malloc, so it is released with std::free, which also accepts the null
    // of a failed call. On failure the name stays as type.name() gave it.
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) {
        name = demangled;
    }
    std::free(demangled);
#endif
    // The library's versioned inline namespace right after std::
    // (std::__cxx11::, std::__1::) is an implementation detail.
    constexpr std::string_view versioned = "std::__";
    if (name.starts_with(versioned)) {
        const std::size_t end = name.find("::", versioned.size());
        if (end != std::string::npos) {
            // Keeps "std" and removes everything up to the next "::". In "std::__1::vector" that
            // "::" is at position 8, so five characters from position 3 go and "std::vector" is
            // left. This looks at the start of the name, not at types inside its template
            // arguments.
            name.erase(3, end - 3);
        }
    }
    return name;
}

// Splits a comma-separated list and trims the blanks around each name: "A, B ,C" gives A, B and C.
// The end of the text closes the last name as a comma would, so an empty text gives one empty
// name.
std::vector<std::string> SplitNames(const char* names) {
    std::vector<std::string> out;
    std::string current;
    for (const char* c = names;; ++c) {
        if (*c == ',' || *c == '\0') {
            while (!current.empty() && std::isspace(static_cast<unsigned char>(current.back()))) {
                current.pop_back();
            }
            out.push_back(current);
            current.clear();
            if (*c == '\0') {
                break;
            }
        } else if (!(current.empty() && std::isspace(static_cast<unsigned char>(*c)))) {
            current += *c;
        }
    }
    return out;
}

// "Small" and "Sizes" give "Small/Sizes"; an empty prefix adds no slash.
std::string JoinName(const std::string& prefix, const char* name) {
    return prefix.empty() ? std::string(name) : prefix + "/" + name;
}

// An empty result means that the name was refused: "case_1" comes back as it is, and "case-1"
// gives an empty string. An empty input is refused the same way.
std::string ValidParamNameOrEmpty(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    for (const char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
            return {};
        }
    }
    return name;
}

void ReportInvalidParamName(const std::string& suite, const std::string& name, const char* file,
                            int line) {
    std::fprintf(stderr,
                 "%s:%d: the name generator of %s.%s made an empty name or one with a character "
                 "other than letters, digits and '_'; its index is used instead\n",
                 file, line, suite.c_str(), name.c_str());
}

void TypedTestSuitePState::Verify(const char* suite, const char* file, int line,
                                  const char* registered) const {
    // A misspelt name in the registered list shows up here. It is printed as a warning, and the
    // loop goes on to name the others as well.
    for (const std::string& name : SplitNames(registered)) {
        if (std::find(defined_.begin(), defined_.end(), name) == defined_.end()) {
            std::fprintf(stderr, "%s:%d: test %s is registered for %s but not defined\n", file,
                         line, name.c_str(), suite);
        }
    }
}

std::string PrintQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Control characters without a short form become hexadecimal, so byte 1 shows as
                // \x1. Bytes from 0x80 up are copied unchanged, which keeps UTF-8 text readable.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\x%X", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

namespace {

// The kind of quote around the literal. The other kind needs no backslash, so "'" and '"' are
// printed as they would be written in source code.
enum class Quote { single, double_ };

// One code unit inside a character or string literal; true when it was
// written as a hexadecimal escape.
bool append_unit(std::string& out, std::uint64_t code, Quote quote) {
    // Codes with an escape of their own come first. Their result is false, which tells the callers
    // that the literal does not already show the hexadecimal value.
    switch (code) {
        case 0:
            out += "\\0";
            return false;
        case '\\':
            out += "\\\\";
            return false;
        case '\a':
            out += "\\a";
            return false;
        case '\b':
            out += "\\b";
            return false;
        case '\f':
            out += "\\f";
            return false;
        case '\n':
            out += "\\n";
            return false;
        case '\r':
            out += "\\r";
            return false;
        case '\t':
            out += "\\t";
            return false;
        case '\v':
            out += "\\v";
            return false;
        case '\'':
            out += quote == Quote::single ? "\\'" : "'";
            return false;
        case '"':
            out += quote == Quote::double_ ? "\\\"" : "\"";
            return false;
        default:
            break;
    }
    if (code >= 0x20 && code < 0x7F) {
        out += static_cast<char>(code);
        return false;
    }
    // Room for the backslash, the x, sixteen digits of a 64-bit value and the closing NUL.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "\\x%llX", static_cast<unsigned long long>(code));
    out += buffer;
    // PrintUnitsQuoted needs this answer, because a hexadecimal escape has no fixed length and
    // swallows the hexadecimal digits after it.
    return true;
}

// 'a' (97, 0x61): the literal, then its value, and its hexadecimal value
// where the literal does not already show it; NUL shows as '\0' alone.
std::string char_literal(const char* prefix, std::uint64_t code, long long value) {
    std::string out = std::string(prefix) + "'";
    const bool hex = append_unit(out, code, Quote::single);
    out += "'";
    if (value == 0) {
        return out;
    }
    out += " (" + std::to_string(value);
    // From 1 to 9 the decimal and hexadecimal numbers look alike, so '\t' shows as (9), while '\n'
    // shows as (10, 0xA). A character written as a hexadecimal escape shows only its decimal value
    // in the brackets.
    if (!hex && !(value >= 1 && value <= 9)) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, ", 0x%llX", static_cast<unsigned long long>(code));
        out += buffer;
    }
    return out + ")";
}

// Takes the full code and not a char, so that a wide unit such as 0x141 is not cut down to 0x41
// and taken for 'A'.
bool is_hex_digit(std::uint64_t code) {
    return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'f') ||
           (code >= 'A' && code <= 'F');
}

}  // namespace

std::string PrintChar(int value) {
    // The mask gives the byte behind a negative char while the value keeps its sign: -1 is printed
    // as '\xFF' (-1).
    return char_literal("", static_cast<unsigned>(value) & 0xFFu, value);
}

std::string PrintWideChar(wchar_t value) {
    using Unsigned = std::make_unsigned_t<wchar_t>;
    // Goes through the unsigned type of the same width first; a negative wchar_t widened directly
    // to 64 bits would show a row of leading F digits.
    return char_literal("L", static_cast<Unsigned>(value), static_cast<long long>(value));
}

std::string PrintUnicodeChar(char32_t value) {
    char buffer[24];
    // At least four digits, more when needed: 0x41 gives U+0041 and 0x1F600 gives U+1F600.
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(value));
    return buffer;
}

std::string PrintUnitsQuoted(const char* prefix, const std::uint32_t* units, std::size_t size) {
    std::string out = std::string(prefix) + "\"";
    bool after_hex = false;
    for (std::size_t i = 0; i < size; ++i) {
        // A hexadecimal digit right after a hexadecimal escape would extend
        // it: the literal is closed and a new one opened.
        if (after_hex && is_hex_digit(units[i])) {
            // The units 0x1 and 'A' are printed as "\x1" "A"; written together, "\x1A" would read
            // as one character. The prefix is repeated, so a wide literal stays wide.
            out += "\" " + std::string(prefix) + "\"";
        }
        after_hex = append_unit(out, units[i], Quote::double_);
    }
    return out + "\"";
}

// Reads one code point at a time, from one wchar_t or from a surrogate pair, and writes it in one
// to four bytes. What is not a valid code point is replaced, so the output is well-formed UTF-8.
std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        // Where wchar_t holds UTF-16 (Windows), a surrogate pair is one
        // character.
        if constexpr (sizeof(wchar_t) == 2) {
            if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size()) {
                const auto low = static_cast<std::uint32_t>(
                    static_cast<std::make_unsigned_t<wchar_t>>(text[i + 1]));
                if (low >= 0xDC00 && low < 0xE000) {
                    // The pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200, which is
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    // The second half has been used, so the loop must not see it again as a lone
                    // surrogate.
                    ++i;
                }
            }
        }
        // Also catches a surrogate without its partner: the pairs have been joined above, so what
        // is still in that range stands alone.
        if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            code = 0xFFFD;  // not a character: the replacement character
        }
        // The limits are what fits into 7, 11, 16 and 21 bits. Six bits go into each byte after
        // the first: 0xE9 is written as 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Used for a value as raw memory: the bytes 1 to 4 give "4-byte object <01-02 03-04>".
std::string PrintBytes(const void* object, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(object);
    std::string out = std::to_string(size) + "-byte object <";
    char buffer[4];
    // Shows at most the first 32 bytes; the size in front is the full one, and "..." marks the
    // rest.
    for (std::size_t i = 0; i < size && i < 32; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        if (i > 0) {
            out += i % 2 == 0 ? ' ' : '-';
        }
        out += buffer;
    }
    return out + (size > 32 ? " ...>" : ">");
}

std::string PrintPointer(const volatile void* pointer) {
    // What %p prints for a null pointer differs between C libraries, so null has its own fixed
    // text.
    if (pointer == nullptr) {
        return "NULL";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", const_cast<const void*>(pointer));
    return buffer;
}

std::string FormatForComparisonFailureMessage(const std::string& value) {
    return value;
}

namespace {

// The lines of a value as printed: a quoted string is split at its escaped
// line breaks ("a\\nb" -> a, b); anything else is one line.
std::vector<std::string> printed_lines(std::string_view printed) {
    if (printed.size() >= 2 && printed.front() == '"' && printed.back() == '"') {
        // Removes the quotes around the text, so that they do not become part of its first and
        // last line.
        printed = printed.substr(1, printed.size() - 2);
    }
    // Starts with one empty line, so the result holds at least one line even for an empty text.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (printed[i] == '\\' && i + 1 < printed.size()) {
            if (printed[i + 1] == 'n') {
                lines.emplace_back();
            } else {
                // The two characters are taken together. An escaped backslash followed by the
                // letter n therefore stays in the line and is not mistaken for a line break.
                lines.back() += printed.substr(i, 2);
            }
            ++i;
        } else {
            lines.back() += printed[i];
        }
    }
    return lines;
}

// A unified diff of two texts' lines, two lines of context around each
// change, as GoogleTest shows differing multi-line strings.
std::string unified_diff(const std::vector<std::string>& left,
                         const std::vector<std::string>& right) {
    // The runner's edit script: ' ' a line both have, '-' one only the left
    // has, '+' only the right; its table is bounded, so two long texts cost
    // megabytes, not the square of their lengths.
    const std::vector<std::string_view> left_lines(left.begin(), left.end());
    const std::vector<std::string_view> right_lines(right.begin(), right.end());
    struct Edit {
        char kind;
        // Points into the caller's vectors and copies nothing, so an edit is valid only while
        // `left` and `right` are.
        const std::string* line;
    };
    std::vector<Edit> edits;
    for (const test_runner::detail::LineEdit& edit :
         test_runner::detail::line_edits(left_lines, right_lines)) {
        // For a line that both sides have, the left one is taken; the two are equal.
        edits.push_back({edit.op, edit.op == '+' ? &right[edit.right] : &left[edit.left]});
    }
    constexpr std::size_t context = 2;
    std::string out;
    std::size_t at = 0;
    while (at < edits.size()) {
        if (edits[at].kind == ' ') {
            ++at;
            continue;
        }
        // A hunk: the change, its context, and any change close enough that
        // the two contexts would meet.
        const std::size_t begin = at >= context ? at - context : 0;
        // From the first change on, each round counts the common lines that follow and either ends
        // the hunk or steps over them to the next change.
        std::size_t end = at;
        while (end < edits.size()) {
            std::size_t run = 0;
            while (end + run < edits.size() && edits[end + run].kind == ' ') {
                ++run;
            }
            // With two lines of context on each side, changes four common lines apart share a hunk
            // and changes five apart get one each. At the end of the text the hunk takes what is
            // left, up to two lines.
            if (end + run == edits.size() || run > 2 * context) {
                end += std::min(run, context);
                break;
            }
            // Skips the common lines and the change behind them.
            end += run + 1;
        }
        std::size_t left_start = 1;
        std::size_t right_start = 1;
        // Line numbers count from 1 and differ between the sides: an added line does not advance
        // the left number, and a removed one does not advance the right. The comparison adds 0 or
        // 1.
        for (std::size_t k = 0; k < begin; ++k) {
            left_start += edits[k].kind != '+';
            right_start += edits[k].kind != '-';
        }
        std::size_t left_count = 0;
        std::size_t right_count = 0;
        bool removes = false;
        bool adds = false;
        std::string body;
        for (std::size_t k = begin; k < end; ++k) {
            left_count += edits[k].kind != '+';
            right_count += edits[k].kind != '-';
            removes = removes || edits[k].kind == '-';
            adds = adds || edits[k].kind == '+';
            body += edits[k].kind + *edits[k].line + "\n";
        }
        // As GoogleTest heads a hunk: a side with no line of its own changed
        // is left out.
        out += "@@ ";
        // Left a, b, c against right a, x, c gives "@@ -1,3 +1,3 @@": one changed line with one
        // line of context on either side.
        if (removes) {
            out += "-" + std::to_string(left_start) + "," + std::to_string(left_count);
        }
        if (removes && adds) {
            out += " ";
        }
        if (adds) {
            out += "+" + std::to_string(right_start) + "," + std::to_string(right_count);
        }
        out += " @@\n" + body;
        // The next hunk cannot overlap this one: more than four common lines lie between the
        // changes, and each hunk takes two of them.
        at = end;
    }
    return out;
}

}  // namespace

// Builds the text for the equality assertions. The printed value is left out when it reads the
// same as the expression: for 5 against a variable n holding 3, the 5 stands alone and n is
// followed by "Which is: 3".
AssertionResult EqFailure(const char* lhs_expression, const char* rhs_expression,
                          const std::string& lhs_value, const std::string& rhs_value,
                          bool ignoring_case) {
    std::string message = "Expected equality of these values:\n  ";
    message += lhs_expression;
    if (lhs_value != lhs_expression) {
        message += "\n    Which is: " + lhs_value;
    }
    message += "\n  ";
    message += rhs_expression;
    if (rhs_value != rhs_expression) {
        message += "\n    Which is: " + rhs_value;
    }
    if (ignoring_case) {
        message += "\nIgnoring case";
    }
    const std::vector<std::string> lhs_lines = printed_lines(lhs_value);
    const std::vector<std::string> rhs_lines = printed_lines(rhs_value);
    // One side with several lines is enough for a diff; two single lines are easy to compare as
    // they are.
    if (lhs_lines.size() > 1 || rhs_lines.size() > 1) {
        std::string diff = unified_diff(lhs_lines, rhs_lines);
        diff.pop_back();  // the report ends the message's last line
        message += "\nWith diff:\n" + diff;
    }
    return AssertionFailure() << message;
}

std::string GetBoolAssertionFailureMessage(const AssertionResult& result,
                                           const char* expression_text, const char* actual,
                                           const char* expected) {
    std::string message = std::string("Value of: ") + expression_text + "\n  Actual: " + actual;
    // A predicate that returned an AssertionResult with an explanation has it shown in brackets
    // after the actual value; one that gave none adds no empty brackets.
    if (result.message()[0] != '\0') {
        message += std::string(" (") + result.message() + ")";
    }
    return message + "\nExpected: " + expected;
}

AssertionResult CmpHelperOpFailure(const char* expr1, const char* expr2, const std::string& val1,
                                   const std::string& val2, const char* op) {
    return AssertionFailure() << "Expected: (" << expr1 << ") " << op << " (" << expr2
                              << "), actual: " << val1 << " vs " << val2;
}

namespace {
bool c_string_equal(const char* a, const char* b, bool ignore_case) {
    // Null is equal to null and to nothing else, so a null pointer and an empty string differ. The
    // check also keeps null away from strcmp.
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    if (!ignore_case) {
        return std::strcmp(a, b) == 0;
    }
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // The loop ended because at least one string did. They are equal if both did: "ab" against
    // "abc" compares NUL with 'c' and fails.
    return *a == *b;
}
std::string print_c_string(const char* s) {
    // Null is printed without quotes, so it cannot be confused with a string that holds the word
    // NULL.
    return s == nullptr ? std::string("NULL") : PrintQuoted(s);
}
}  // namespace

AssertionResult CmpHelperSTREQ(const char* e1, const char* e2, const char* s1, const char* s2) {
    if (c_string_equal(s1, s2, false)) {
        return AssertionSuccess();
    }
    return EqFailure(e1, e2, print_c_string(s1), print_c_string(s2), false);
}
AssertionResult CmpHelperSTRCASEEQ(const char* e1, const char* e2, const char* s1, const char* s2) {
    if (c_string_equal(s1, s2, true)) {
        return AssertionSuccess();
    }
    return EqFailure(e1, e2, print_c_string(s1), print_c_string(s2), true);
}
AssertionResult CmpHelperSTRNE(const char* e1, const char* e2, const char* s1, const char* s2) {
    if (!c_string_equal(s1, s2, false)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "Expected: (" << e1 << ") != (" << e2
                              << "), actual: " << print_c_string(s1) << " vs "
                              << print_c_string(s2);
}
AssertionResult CmpHelperSTRCASENE(const char* e1, const char* e2, const char* s1, const char* s2) {
    if (!c_string_equal(s1, s2, true)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "Expected: (" << e1 << ") != (" << e2
                              << ") (ignoring case), actual: " << print_c_string(s1) << " vs "
                              << print_c_string(s2);
}

namespace {
// The same rules as c_string_equal: null equals only null, and both strings must end together.
// Without `ignore_case` the units are compared directly, with no use of the locale.
bool wide_equal(const wchar_t* a, const wchar_t* b, bool ignore_case) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    for (; *a != L'\0' && *b != L'\0'; ++a, ++b) {
        const bool same = ignore_case ? std::towlower(static_cast<std::wint_t>(*a)) ==
                                            std::towlower(static_cast<std::wint_t>(*b))
                                      : *a == *b;
        if (!same) {
            return false;
        }
    }
    return *a == *b;
}
}  // namespace

AssertionResult CmpHelperSTREQ(const char* e1, const char* e2, const wchar_t* s1,
                               const wchar_t* s2) {
    if (wide_equal(s1, s2, false)) {
        return AssertionSuccess();
    }
    // Goes through PrintToString and not PrintQuoted, which takes narrow text.
    return EqFailure(e1, e2, PrintToString(s1), PrintToString(s2), false);
}
AssertionResult CmpHelperSTRCASEEQ(const char* e1, const char* e2, const wchar_t* s1,
                                   const wchar_t* s2) {
    if (wide_equal(s1, s2, true)) {
        return AssertionSuccess();
    }
    return EqFailure(e1, e2, PrintToString(s1), PrintToString(s2), true);
}
AssertionResult CmpHelperSTRNE(const char* e1, const char* e2, const wchar_t* s1,
                               const wchar_t* s2) {
    if (!wide_equal(s1, s2, false)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "Expected: (" << e1 << ") != (" << e2
                              << "), actual: " << PrintToString(s1) << " vs " << PrintToString(s2);
}
AssertionResult CmpHelperSTRCASENE(const char* e1, const char* e2, const wchar_t* s1,
                                   const wchar_t* s2) {
    if (!wide_equal(s1, s2, true)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "Expected: (" << e1 << ") != (" << e2
                              << ") (ignoring case), actual: " << PrintToString(s1) << " vs "
                              << PrintToString(s2);
}

AssertionResult DoubleNearPredFormat(const char* expr1, const char* expr2,
                                     const char* abs_error_expr, double val1, double val2,
                                     double abs_error) {
    const double diff = std::fabs(val1 - val2);
    // The limit itself is accepted: a difference of exactly abs_error passes. If either value is
    // NaN, so is the difference, the comparison is false, and the check fails.
    if (diff <= abs_error) {
        return AssertionSuccess();
    }
    // Every digit a double holds, as the equality checks print them.
    return AssertionFailure() << "The difference between " << expr1 << " and " << expr2 << " is "
                              << PrintFloating(diff) << ", which exceeds " << abs_error_expr
                              << ", where\n"
                              << expr1 << " evaluates to " << PrintFloating(val1) << ",\n"
                              << expr2 << " evaluates to " << PrintFloating(val2) << ", and\n"
                              << abs_error_expr << " evaluates to " << PrintFloating(abs_error)
                              << ".";
}

// Gives, for example, "IsEven(n) evaluates to false, where" and on the next line "n evaluates to
// 3".
std::string PredFailureMessage(const char* pred_text, std::initializer_list<const char*> exprs,
                               std::initializer_list<std::string> values) {
    std::string message = std::string(pred_text) + "(";
    bool first = true;
    for (const char* expr : exprs) {
        message += (first ? "" : ", ") + std::string(expr);
        first = false;
    }
    message += ") evaluates to false, where";
    // Advances together with the expressions, so both lists must have the same length and order.
    auto value = values.begin();
    for (const char* expr : exprs) {
        message += "\n" + std::string(expr) + " evaluates to " + *value++;
    }
    return message;
}

// An empty result means that the statement made exactly one failure, of the wanted type and with
// the wanted text. The number is checked first, then the type, then the text, and the first
// mismatch is described.
std::string CheckSingleFailure(const TestPartResultArray& results, TestPartResult::Type type,
                               const std::string& substr) {
    const std::string expected = std::string("Expected: 1 ") +
                                 (type == TestPartResult::kFatalFailure ? "fatal" : "non-fatal") +
                                 " failure";
    std::ostringstream out;
    // Every part that was caught is listed, which shows what a statement did instead of failing
    // once.
    if (results.size() != 1) {
        out << expected << "\n  Actual: " << results.size() << " failures";
        for (int i = 0; i < results.size(); ++i) {
            out << "\n" << results.GetTestPartResult(i);
        }
        return std::move(out).str();
    }
    const TestPartResult& only = results.GetTestPartResult(0);
    if (only.type() != type) {
        out << expected << "\n  Actual:\n" << only;
    } else if (std::string_view(only.message()).find(substr) == std::string_view::npos) {
        out << expected << " containing \"" << substr << "\"\n  Actual:\n" << only;
    }
    return std::move(out).str();
}

// Judges how a death test's child ended; an empty result means it died as expected. The order
// matters: a child that did not start or did not die has no status to judge, and its error output
// is compared only after the status has been accepted.
std::string CheckDeath(test_runner::ChildEnding ending, const char* statement_text,
                       const std::string& regex, const std::function<bool(int)>* predicate) {
    using Kind = test_runner::ChildEnding::Kind;
    const std::string head = std::string("Death test: ") + statement_text + "\n";
    std::string error_lines;
    {
        std::istringstream lines(ending.standard_error);
        for (std::string line; std::getline(lines, line);) {
            // Marks each line the child wrote, so its output stands apart from the test's own in
            // the message.
            error_lines += (error_lines.empty() ? "" : "\n") + ("[  DEATH   ] " + line);
        }
    }
    if (ending.kind == Kind::not_started) {
        return head + "    Result: " + ending.description;
    }
    // The statement came to its end or threw an exception. Neither counts as dying.
    if (ending.kind == Kind::returned || ending.kind == Kind::threw) {
        return head + "    Result: failed to die.\n Error msg:\n" + error_lines;
    }
    // The system's wait status: the exit status in the second byte, or the
    // signal in the low bits.
    const int status = ending.kind == Kind::exited ? (ending.code & 0xFF) << 8 : ending.code;
    // Without a predicate, any end counts as death except an exit with code 0.
    const bool died = predicate != nullptr ? (*predicate)(status)
                                           : !(ending.kind == Kind::exited && ending.code == 0);
    if (!died) {
        // Worded as GoogleTest words the child's end.
        const std::string how = ending.kind == Kind::exited
                                    ? "Exited with exit status " + std::to_string(ending.code)
                                    : "Terminated by signal " + std::to_string(ending.code);
        return head + "    Result: died but not with expected exit code:\n            " + how +
               "\nActual msg:\n" + error_lines;
    }
    bool matched = false;
    // Building the expression can throw as well as searching with it. A pattern that is not valid
    // then becomes the result of the death test and does not escape as an exception.
    try {
        matched = std::regex_search(ending.standard_error, std::regex(regex, std::regex::extended));
    } catch (const std::regex_error&) {
        return head + "    Result: the regular expression \"" + regex + "\" is not valid";
    }
    // regex_search looks for the pattern anywhere in the error output, so it need not describe the
    // whole text.
    if (!matched) {
        return head + "    Result: died but not with expected error.\n  Expected: contains " +
               "regular expression \"" + regex + "\"\nActual msg:\n" + error_lines;
    }
    return {};
}

}  // namespace internal

AssertionResult IsSubstring(const char* needle_expr, const char* haystack_expr,
                            const std::string& needle, const std::string& haystack) {
    if (haystack.find(needle) != std::string::npos) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "Value of: " << needle_expr
                              << "\n  Actual: " << internal::PrintQuoted(needle)
                              << "\nExpected: a substring of " << haystack_expr
                              << "\nWhich is: " << internal::PrintQuoted(haystack);
}
AssertionResult IsSubstring(const char* needle_expr, const char* haystack_expr, const char* needle,
                            const char* haystack) {
    // A null pointer cannot be searched or turned into a std::string. As in the string
    // comparisons, null goes only with null.
    if (needle == nullptr || haystack == nullptr) {
        return needle == haystack ? AssertionSuccess() : AssertionFailure();
    }
    return IsSubstring(needle_expr, haystack_expr, std::string(needle), std::string(haystack));
}
AssertionResult IsNotSubstring(const char* needle_expr, const char* haystack_expr,
                               const std::string& needle, const std::string& haystack) {
    if (haystack.find(needle) == std::string::npos) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "Value of: " << needle_expr
                              << "\n  Actual: " << internal::PrintQuoted(needle)
                              << "\nExpected: not a substring of " << haystack_expr
                              << "\nWhich is: " << internal::PrintQuoted(haystack);
}
AssertionResult IsNotSubstring(const char* needle_expr, const char* haystack_expr,
                               const char* needle, const char* haystack) {
    // The mirror image of IsSubstring: two nulls count as a match and fail here, and one null
    // passes.
    if (needle == nullptr || haystack == nullptr) {
        return needle != haystack ? AssertionSuccess() : AssertionFailure();
    }
    return IsNotSubstring(needle_expr, haystack_expr, std::string(needle), std::string(haystack));
}

namespace {
template <class F>
AssertionResult floating_le(const char* expr1, const char* expr2, F val1, F val2) {
    // Values that AlmostEquals accepts pass too, so a first value that is larger by no more than a
    // rounding error still counts as less or equal.
    if (val1 < val2 || internal::AlmostEquals(val1, val2)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << "Expected: (" << expr1 << ") <= (" << expr2
                              << ")\n  Actual: " << internal::PrintFloating(val1) << " vs "
                              << internal::PrintFloating(val2);
}
}  // namespace

AssertionResult FloatLE(const char* expr1, const char* expr2, float val1, float val2) {
    return floating_le(expr1, expr2, val1, val2);
}
AssertionResult DoubleLE(const char* expr1, const char* expr2, double val1, double val2) {
    return floating_le(expr1, expr2, val1, val2);
}

bool ExitedWithCode::operator()(int exit_status) const {
    // The low seven bits hold the signal, so they must be 0 for a normal exit; the code is in the
    // byte above. A status of 768 has 0 there and gives code 3.
    return (exit_status & 0x7F) == 0 && ((exit_status >> 8) & 0xFF) == exit_code_;
}
bool KilledBySignal::operator()(int exit_status) const {
    // The mask leaves out the bit 0x80, which POSIX systems set when a core was dumped: 134 is
    // signal 6 with that bit and still matches 6.
    return (exit_status & 0x7F) == signum_;
}

}  // namespace testing
