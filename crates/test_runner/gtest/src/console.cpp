/*
 * Turns the runner's events into GoogleTest's console output. The constructor counts tests and
 * suites from the plan once; each run then goes from on_run_start through the per-test events to
 * on_run_finish, which prints the totals. Test lines open and close suite blocks as the suite name
 * changes, while next_ walks the plan in order so that disabled tests of other shards are named at
 * their place. A test's placement has to arrive before its result for the printed time to be
 * right. Results are also gathered in lists of failed, skipped and not-run names, which the
 * closing summary reads.
 */
#include "console.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace testing::internal {

namespace {

// GoogleTest's mark of a disabled test, on the test or on its suite.
bool is_disabled(const TestInfo& info) {
    return std::string_view(info.test_suite_name()).starts_with("DISABLED_") ||
           std::string_view(info.name()).starts_with("DISABLED_");
}

// The context is an untyped pointer, so the cast is right only for descriptors made with a
// TestInfo behind them. A null context comes back as null, and the event handlers pass over such a
// test.
const TestInfo* info_of(const test_runner::TestDescriptor& test) {
    return static_cast<const TestInfo*>(test.context);
}

// "3 tests", "1 test suite": GoogleTest's counts.
std::string counted(std::size_t count, std::string_view noun) {
    // Only a count of exactly one is singular, so zero gives "0 tests".
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// The cast drops the fraction instead of rounding: 1.9 ms prints as "1", and anything under a
// millisecond as "0".
std::string milliseconds(std::chrono::steady_clock::duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// A runner's text of why a test ended ("the test crashed: signal SIGSEGV
// (segmentation fault)"), as the note on its line ("crashed: signal ...").
std::string ending_note(std::string_view message) {
    constexpr std::string_view the_test = "the test ";
    if (message.starts_with(the_test)) {
        message.remove_prefix(the_test.size());
    }
    // Trailing newlines would otherwise split the line, since callers put the note inside
    // parentheses. Newlines inside the message stay.
    while (!message.empty() && message.back() == '\n') {
        message.remove_suffix(1);
    }
    return std::string(message);
}

}  // namespace

// With both parameters the result reads "Suite.Test, where TypeParam = int and GetParam() = 3";
// with neither it is just "Suite.Test".
std::string NameWithParams(const TestInfo& info) {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    if (info.type_param() != nullptr) {
        name += std::string(", where TypeParam = ") + info.type_param();
    }
    if (info.value_param() != nullptr) {
        name += info.type_param() != nullptr ? " and " : ", where ";
        name += std::string("GetParam() = ") + info.value_param();
    }
    return name;
}

// Cuts the captured text at the newline before the last "thread '<name>' (" line, dropping
// everything from there on. Searching from the end keeps similar text that the test printed
// earlier. The name has to be the runner's own name for the test, as in its descriptor; without a
// match the text is returned whole.
std::string WithoutRunnerReport(const std::string& captured, std::string_view name) {
    const std::string opening = "\nthread '" + std::string(name) + "' (";
    const std::size_t at = captured.rfind(opening);
    return at == std::string::npos ? captured : captured.substr(0, at);
}

GoogleTestConsole::GoogleTestConsole(ConsolePlan plan) : plan_(std::move(plan)) {
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < plan_.tests.size(); ++i) {
        const TestInfo* info = plan_.tests[i];
        position_.emplace(info, i);
        // suites_.size() is the index the suite will get if it is new, so at->second is valid for
        // suites_ after the push_back below. For a suite already seen, try_emplace leaves the old
        // index alone.
        const auto [at, added] = index.try_emplace(info->test_suite_name(), suites_.size());
        if (added) {
            suites_.push_back(Suite{info->test_suite_name(), info->type_param(), 0});
        }
        // The suite and position are recorded before this check, because tests of other shards are
        // still needed for naming disabled ones. They add nothing to the counts.
        if (!in_shard(i)) {
            continue;
        }
        if (info->should_run()) {
            ++suites_[at->second].to_run;
            ++to_run_;
        } else {
            ++disabled_;
        }
    }
    suites_to_run_ = static_cast<std::size_t>(std::count_if(
        suites_.begin(), suites_.end(), [](const Suite& suite) { return suite.to_run > 0; }));
}

bool GoogleTestConsole::in_shard(std::size_t index) const {
    // An index past the end of the plan's list counts as in the shard, so an empty list puts all
    // tests in it.
    return index >= plan_.in_shard.size() || plan_.in_shard[index];
}

void GoogleTestConsole::disabled_line(const TestInfo& info) {
    if (!plan_.brief) {
        write(std::string("[ DISABLED ] ") + info.test_suite_name() + "." + info.name() + "\n");
    }
}

// Names the disabled tests of other shards that come before `info` in its
// suite, and moves past `info`.
void GoogleTestConsole::catch_up(const TestInfo& info) {
    const auto found = position_.find(&info);
    // Example: with next_ at 5, a test at position 3 returns here and next_ stays 5, so no
    // disabled test is named twice.
    if (found == position_.end() || found->second < next_) {
        return;  // out of order (shuffled): nothing to name between
    }
    for (; next_ < found->second; ++next_) {
        const TestInfo& passed = *plan_.tests[next_];
        // Disabled tests of this shard are left out because on_result names them. The suite check
        // needs current_suite_ to be set already, so callers enter the suite before catching up.
        if (!in_shard(next_) && is_disabled(passed) && current_suite_ != nullptr &&
            current_suite_->name == passed.test_suite_name()) {
            disabled_line(passed);
        }
    }
    next_ = found->second + 1;
}

void GoogleTestConsole::write(const std::string& text) {
    if (out_ != nullptr) {
        out_->write(text);
    }
}

void GoogleTestConsole::on_run_start(const test_runner::RunStart& start) {
    thread_count_ = start.thread_count;
    run_start_ = std::chrono::steady_clock::now();
    // Clears what an earlier run left behind. The counts made by the constructor depend on the
    // plan alone and are kept.
    current_suite_ = nullptr;
    next_ = 0;
    failed_.clear();
    skipped_.clear();
    not_run_.clear();
    if (plan_.brief) {
        return;
    }
    std::string text;
    if (plan_.filter) {
        text += "Note: Google Test filter = " + *plan_.filter + "\n";
    }
    if (plan_.shard) {
        text += "Note: This is test shard " + std::to_string(plan_.shard->first) + " of " +
                std::to_string(plan_.shard->second) + ".\n";
    }
    if (start.shuffle_seed) {
        text += "Note: Randomizing tests' orders with a seed of " +
                std::to_string(*start.shuffle_seed) + " .\n";
    }
    text += "[==========] Running " + counted(to_run_, "test") + " from " +
            counted(suites_to_run_, "test suite") + ".\n";
    text += "[----------] Global test environment set-up.\n";
    write(text);
    out_->flush();
}

void GoogleTestConsole::enter_suite(const TestInfo& info) {
    if (current_suite_ != nullptr && current_suite_->name == info.test_suite_name()) {
        return;
    }
    // The old suite is closed first, so its remaining disabled tests and its total come out before
    // the new header.
    leave_suite();
    const auto found = std::find_if(suites_.begin(), suites_.end(), [&](const Suite& suite) {
        return suite.name == info.test_suite_name();
    });
    if (found == suites_.end()) {
        return;
    }
    // Points into suites_, which is filled only in the constructor, so the pointer stays valid. In
    // shuffled order a suite can be entered again, and its header then shows the full count again.
    current_suite_ = &*found;
    suite_start_ = std::chrono::steady_clock::now();
    if (!plan_.brief) {
        std::string text =
            "[----------] " + counted(found->to_run, "test") + " from " + found->name;
        if (found->type_param != nullptr) {
            text += std::string(", where TypeParam = ") + found->type_param;
        }
        write(text + "\n");
    }
}

void GoogleTestConsole::leave_suite() {
    if (current_suite_ == nullptr) {
        return;
    }
    // The suite's disabled tests of other shards after its last one here.
    for (; next_ < plan_.tests.size() &&
           plan_.tests[next_]->test_suite_name() == current_suite_->name;
         ++next_) {
        // Example: the last test run here is at position 4, and 5 and 6 are disabled tests of
        // another shard in the same suite. next_ is 5 on arrival, both are named, and it stops at
        // 7.
        if (!in_shard(next_) && is_disabled(*plan_.tests[next_])) {
            disabled_line(*plan_.tests[next_]);
        }
    }
    if (!plan_.brief && plan_.print_time) {
        write("[----------] " + counted(current_suite_->to_run, "test") + " from " +
              current_suite_->name + " (" +
              milliseconds(std::chrono::steady_clock::now() - suite_start_) + " ms total)\n\n");
    }
    current_suite_ = nullptr;
}

void GoogleTestConsole::run_line(const TestInfo& info) {
    // Entering the suite comes first: it finishes the previous one and sets the suite that
    // catch_up compares names with.
    enter_suite(info);
    catch_up(info);
    if (!plan_.brief) {
        write(std::string("[ RUN      ] ") + info.test_suite_name() + "." + info.name() + "\n");
    }
}

void GoogleTestConsole::on_test_start(const test_runner::TestDescriptor& test) {
    const TestInfo* info = info_of(test);
    // Forgets the previous test's time, so a result that comes without a placement shows 0 ms and
    // not a stale value.
    last_duration_.reset();
    // With tests side by side, a test's lines come together at its result.
    if (info == nullptr || test.ignore || thread_count_ > 1) {
        return;
    }
    run_line(*info);
    // Flushed so that the line is visible while the test is still running.
    out_->flush();
}

void GoogleTestConsole::on_timeout(const test_runner::TestDescriptor& test) {
    write("[   WAIT   ] " + std::string(test.name) + " has been running for over 60 seconds\n");
    out_->flush();
}

void GoogleTestConsole::on_test_placement(const test_runner::TestDescriptor& /*test*/,
                                          const test_runner::TestPlacement& placement) {
    last_duration_ = placement.finished - placement.started;
}

std::string GoogleTestConsole::time_of_test() const {
    return plan_.print_time ? " (" +
                                  milliseconds(last_duration_.value_or(
                                      std::chrono::steady_clock::duration::zero())) +
                                  " ms)"
                            : "";
}

void GoogleTestConsole::on_result(const test_runner::CompletedTest& test,
                                  const test_runner::RunState& /*state*/) {
    const TestInfo* info = info_of(test.desc);
    if (info == nullptr) {
        return;
    }
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const test_runner::TestResult& result = test.result;
    using Kind = test_runner::ResultKind;
    // The kind alone is not enough: an ignored result whose descriptor is not marked ignore was
    // skipped while running, and is handled in the switch below.
    if (result.kind == Kind::ignored && test.desc.ignore) {
        // A disabled test is named only among tests of its suite that run.
        const bool suite_runs = std::any_of(suites_.begin(), suites_.end(), [&](const Suite& s) {
            return s.name == info->test_suite_name() && s.to_run > 0;
        });
        if (suite_runs) {
            enter_suite(*info);
            catch_up(*info);
            disabled_line(*info);
        }
        return;
    }
    // Comes before run_line, so such a test gets no RUN line. The result line is written in brief
    // mode too.
    if (result.not_run) {
        enter_suite(*info);
        write("[ NOT RUN  ] " + name + "\n");  // why: once, in the summary
        not_run_.push_back(name);
        out_->flush();
        return;
    }
    // With one thread, on_test_start has already written the RUN line.
    if (thread_count_ > 1) {
        run_line(*info);
    }
    // Tries are numbered from one, giving for example "(try 1 failed: crashed: signal ...)". Each
    // try's output comes before its line, and all of them before the final result.
    for (std::size_t i = 0; i < result.failed_tries.size(); ++i) {
        const test_runner::FailedTry& tried = result.failed_tries[i];
        write(WithoutRunnerReport(tried.captured, test.desc.name));
        std::string note = "try " + std::to_string(i + 1) + " failed";
        if (!tried.message.empty()) {
            note += ": " + ending_note(tried.message);
        }
        write("[  RETRY   ] " + name + " (" + note + ")\n");
    }
    write(WithoutRunnerReport(test.captured, test.desc.name));
    switch (result.kind) {
        case Kind::ok:
        case Kind::bench:
            if (!plan_.brief) {
                write("[       OK ] " + name + time_of_test() + "\n");
            }
            break;
        case Kind::ignored:
            if (!plan_.brief) {
                write("[  SKIPPED ] " + name + time_of_test() + "\n");
            }
            // Added in brief mode as well, since the summary still prints the number skipped.
            skipped_.push_back(name);
            break;
        case Kind::time_limit_exceeded:
            // The time is part of the reason for this failure, so it is printed even when
            // print_time is off.
            write("[  FAILED  ] " + NameWithParams(*info) + " (" +
                  milliseconds(last_duration_.value_or(std::chrono::steady_clock::duration{})) +
                  " ms, over its critical time)\n");
            failed_.push_back(NameWithParams(*info));
            break;
        case Kind::failed:
            write("[  FAILED  ] " + NameWithParams(*info) + time_of_test() + "\n");
            failed_.push_back(NameWithParams(*info));
            break;
        case Kind::failed_with_message:
            // An ending the runner gave it: a crash, a time limit.
            write("[  FAILED  ] " + NameWithParams(*info) + " (" + ending_note(result.message) +
                  ")\n");
            failed_.push_back(NameWithParams(*info));
            break;
    }
    out_->flush();
}

void GoogleTestConsole::on_run_finish(const test_runner::RunState& state) {
    // The tests a failure left unstarted under --gtest_fail_fast, skipped
    // as GoogleTest skips them.
    for (const test_runner::TestDescriptor* stopped : state.stopped) {
        const TestInfo* info = info_of(*stopped);
        if (info == nullptr || stopped->ignore) {
            continue;
        }
        // Written whatever the thread count. It may open a new suite, so this loop has to finish
        // before leave_suite closes the last one.
        run_line(*info);
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        write(std::string(info->file()) + ":" + std::to_string(info->line()) + ": Skipped\n\n");
        if (!plan_.brief) {
            // The test never started, so its time is a fixed zero.
            write("[  SKIPPED ] " + name + (plan_.print_time ? " (0 ms)" : "") + "\n");
        }
        skipped_.push_back(name);
    }
    leave_suite();
    const std::string total =
        plan_.print_time
            ? " (" + milliseconds(std::chrono::steady_clock::now() - run_start_) + " ms total)"
            : "";
    std::string text;
    if (!plan_.brief) {
        text += "[----------] Global test environment tear-down\n";
    }
    // These are the planned counts from the constructor, not a tally of results, so skipped and
    // not-run tests are included. The passed count below comes from the runner's state.
    text += "[==========] " + counted(to_run_, "test") + " from " +
            counted(suites_to_run_, "test suite") + " ran." + total + "\n";
    text += "[  PASSED  ] " + counted(state.passed, "test") + ".\n";
    if (!skipped_.empty()) {
        text += "[  SKIPPED ] " + counted(skipped_.size(), "test");
        if (plan_.brief) {
            text += ".\n";
        } else {
            text += ", listed below:\n";
            for (const std::string& name : skipped_) {
                text += "[  SKIPPED ] " + name + "\n";
            }
        }
    }
    // Brief mode leaves out this list, but each failure has already had its own line in on_result.
    if (!plan_.brief && !failed_.empty()) {
        text += "[  FAILED  ] " + counted(failed_.size(), "test") + ", listed below:\n";
        for (const std::string& name : failed_) {
            text += "[  FAILED  ] " + name + "\n";
        }
    }
    if (!not_run_.empty()) {
        text += "[ NOT RUN  ] " + counted(not_run_.size(), "test") + ", listed below:\n";
        for (const std::string& name : not_run_) {
            text += "[ NOT RUN  ] " + name + "\n";
        }
        if (!state.not_run_reason.empty()) {
            text += "[ NOT RUN  ] because " + state.not_run_reason + "\n";
        }
    }
    if (!plan_.brief && !failed_.empty()) {
        // Pads a single digit to two columns: " 3 FAILED TESTS" lines up with "12 FAILED TESTS".
        text += "\n" + std::string(failed_.size() < 10 ? " " : "") +
                std::to_string(failed_.size()) + " FAILED " +
                (failed_.size() == 1 ? "TEST" : "TESTS") + "\n";
    }
    // disabled_ covers this shard's tests that the plan does not run, and the reminder is dropped
    // when disabled tests were asked for.
    if (disabled_ > 0 && !plan_.run_disabled) {
        if (!plan_.brief && failed_.empty()) {
            text += "\n";
        }
        text += "  YOU HAVE " + std::to_string(disabled_) + " DISABLED " +
                (disabled_ == 1 ? "TEST" : "TESTS") + "\n\n";
    }
    write(text);
    out_->flush();
}

}  // namespace testing::internal
