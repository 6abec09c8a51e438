#include "execution/run_guard.hpp"

#include "execution/capture.hpp"
#include "execution/outcome.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace test_runner {

namespace {

using Clock = std::chrono::steady_clock;
using platform::ProcessEnd;

// How long the closing work waits for an event the main thread is
// reporting: long enough for a large output, short enough that a report
// stuck behind the crash cannot hold the process for ever.
constexpr std::chrono::seconds close_wait{10};

constexpr std::string_view ended_before_finish = "the process ended before the test finished: ";
// A test in flight whose thread has not started it yet, or has finished it
// with the result still on its way to the reports.
constexpr std::string_view ended_before_report =
    "the process ended before the test's result was reported: ";

struct Entry {
    const void* run = nullptr;  // the run's key
    TestDescriptor test;        // its texts are the table's, valid for the whole process
    std::uint64_t thread_number = 0;
    const std::string* captured = nullptr;
    CheckOwner checks;
    Clock::time_point started;
    std::uint64_t serial = 0;
};

// The test the calling thread works for: its own, or the one of the thread
// that started it. Plain values, so a thread that works for none pays
// nothing at its end.
thread_local std::uint64_t owner_thread = 0;
thread_local std::uint64_t owner_serial = 0;

std::atomic<std::uint64_t> next_serial{1};

}  // namespace

struct RunGuard::Run {
    const void* key = nullptr;
    RunRecorder* events = nullptr;
    bool timed = false;
    bool capture = true;
    Clock::time_point started;
    std::uint64_t runner_thread = 0;
    platform::WakeWord* wake = nullptr;
    HandedBack handed_back;
    bool only_ender = false;
    std::function<void(bool)> closed;
};

namespace {

// The process-wide record of the armed runs, in the order they were armed,
// and of the threads running their tests: the one place the closing work
// can find them. Guarded by `mutex`.
struct Registry {
    std::mutex mutex;
    std::vector<RunGuard::Run*> armed;
    std::map<std::uint64_t, Entry> running;  // by OS thread id
    // Threads tests started, by OS thread id, with the test they work for.
    std::map<std::uint64_t, TestOwner> adopted;
};

Registry& registry() {
    // Never destroyed: the closing work may use it while the process exits.
    static Registry* const instance = new Registry();
    return *instance;
}

std::string what_happened(const ProcessEnd& end) {
    switch (end.kind) {
        case ProcessEnd::Kind::crash:
            return "crashed: " + platform::ending_description(end.code);
        case ProcessEnd::Kind::exit:
            return end.code < 0 ? "ended the process"
                                : "ended the process with status " + std::to_string(end.code);
        case ProcessEnd::Kind::interrupt:
            break;
    }
    return "interrupted: " + platform::ending_description(end.code);
}

// The results of the run's tests still in flight, the ending thread's first.
// `found` learns whether the test that ended the process is among them.
// `not_run` learns why the tests that had not started are not run.
std::vector<CompletedTest> fail_running(const RunGuard::Run& run, const ProcessEnd& end,
                                        const RunState& state,
                                        std::vector<CompletedTest> handed_back, bool& found,
                                        std::string& not_run) {
    // Finished tests first, as the main thread would have reported them.
    std::vector<CompletedTest> results = std::move(handed_back);
    const auto finished = [&](std::string_view name) {
        return std::any_of(results.begin(), results.end(),
                           [name](const CompletedTest& done) { return done.desc.name == name; });
    };
    Registry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    const Entry* ender = nullptr;
    bool ender_started = false;  // the ending thread is one its test started
    if (end.thread) {
        auto it = reg.running.find(*end.thread);
        if (it == reg.running.end()) {
            if (const auto adopted = reg.adopted.find(*end.thread); adopted != reg.adopted.end()) {
                it = reg.running.find(adopted->second.thread);
                if (it != reg.running.end() && it->second.serial != adopted->second.serial) {
                    it = reg.running.end();  // that test is over; its thread runs another
                }
                ender_started = it != reg.running.end();
            }
        }
        if (it != reg.running.end() && it->second.run == run.key) {
            ender = &it->second;
        }
    }
    const auto entry_of = [&](std::string_view name) -> const Entry* {
        for (const auto& [thread, entry] : reg.running) {
            if (entry.run == run.key && entry.test.name == name) {
                return &entry;
            }
        }
        return nullptr;
    };

    found = ender != nullptr;
    const std::string happened = what_happened(end);
    std::string others;
    if (end.kind == ProcessEnd::Kind::interrupt) {
        others = happened;
        not_run = "the run was " + happened;
    } else if (ender != nullptr) {
        others = std::string(ended_before_finish) + "test '" + std::string(ender->test.name) +
                 "' " + happened;
        not_run = "the run ended when '" + std::string(ender->test.name) + "' " + happened;
    } else {
        others = std::string(ended_before_finish) + "a thread " + happened;
        not_run = "the run ended when a thread " + happened;
    }

    // In flight as reported, then tests a test thread started whose start
    // the main thread has not reported yet; the ending one first.
    std::vector<TestDescriptor> order;
    std::copy_if(state.in_flight.begin(), state.in_flight.end(), std::back_inserter(order),
                 [&](const TestDescriptor& d) { return !finished(d.name); });
    for (const auto& [thread, entry] : reg.running) {
        const std::string_view name = entry.test.name;
        const auto reported = [name](const TestDescriptor& d) { return d.name == name; };
        if (entry.run == run.key && std::none_of(order.begin(), order.end(), reported)) {
            order.push_back(entry.test);
        }
    }
    if (ender != nullptr) {
        std::stable_partition(order.begin(), order.end(),
                              [&](const TestDescriptor& d) { return d.name == ender->test.name; });
    }
    const Clock::time_point now = Clock::now();
    for (const TestDescriptor& test : order) {
        const Entry* entry = entry_of(test.name);
        if (run.only_ender && (entry == nullptr || entry != ender)) {
            continue;
        }
        CompletedTest completed{test, {ResultKind::failed_with_message, others}, std::nullopt, {}};
        if (entry == nullptr && end.kind != ProcessEnd::Kind::interrupt) {
            completed.result.message =
                std::string(ended_before_report) + others.substr(ended_before_finish.size());
        }
        if (entry != nullptr && run.timed) {
            completed.exec_time = now - entry->started;
        }
        if (entry != nullptr && entry == ender) {
            // Safe to read: its thread is stopped in the ending (when the
            // ending is on a thread the test started, the test's own thread
            // may still write: its output so far is then left out).
            if (entry->captured != nullptr && !ender_started) {
                completed.captured = *entry->captured;
            }
            completed.result.message = "the test " + happened;
            const std::string thread =
                ender_started
                    ? "thread '<unnamed>' (started by '" + std::string(entry->test.name) + "')"
                    : "thread '" + std::string(entry->test.name) + "' (" +
                          std::to_string(entry->thread_number) + ")";
            // The checks it failed before, then how it ended.
            std::string report =
                checks_report(entry->test.name, entry->thread_number, checks_so_far(entry->checks));
            report += "\n" + thread + " " + happened + "\n";
            if (run.capture) {
                completed.captured += report;
            } else {
                write_to_current_stderr(report);
            }
        }
        results.push_back(std::move(completed));
    }
    return results;
}

void close_run(RunGuard::Run& run, const ProcessEnd& end) {
    bool found = false;
    // Before the reports are locked: the main thread may need them to finish
    // reporting the results it has taken.
    std::vector<CompletedTest> handed_back;
    if (run.handed_back) {
        handed_back = run.handed_back();
    }
    const bool closed = run.events->close_early(
        [&](const RunState& state, std::string& not_run) {
            return fail_running(run, end, state, std::move(handed_back), found, not_run);
        },
        Clock::now() - run.started, close_wait);
    if (run.closed) {
        run.closed(closed && found);
    }
}

// Closes the first armed run: the process's own, whose reports the user
// reads. It stays alive meanwhile: its guard cannot disarm before this
// returns.
void close_first(const ProcessEnd& end) {
    RunGuard::Run* run = nullptr;
    {
        Registry& reg = registry();
        const std::lock_guard lock(reg.mutex);
        if (!reg.armed.empty()) {
            run = reg.armed.front();
        }
    }
    if (run != nullptr) {
        close_run(*run, end);
    }
}

// Arms the platform for `first`, the run to close, or disarms it.
void arm(const RunGuard::Run* first) {
    if (first == nullptr) {
        platform::disarm_process_end();
        return;
    }
    // A test that ends the process fails the run: its status is a failed run's.
    RunState failed_run;
    failed_run.failed = 1;
    platform::arm_process_end(&close_first, exit_status(failed_run), first->runner_thread,
                              first->wake);
}

}  // namespace

RunGuard::RunGuard(RunRecorder& events, const RunOptions& options, Clock::time_point started,
                   const void* key, platform::WakeWord* wake, HandedBack handed_back,
                   std::function<void(bool)> closed)
    : run_(std::make_unique<Run>(Run{key, &events, options.time_options.has_value(),
                                     !options.nocapture, started, platform::current_thread_id(),
                                     wake, std::move(handed_back),
                                     options.isolation.channel.has_value(), std::move(closed)})) {
    Registry& reg = registry();
    bool first = false;
    {
        const std::lock_guard lock(reg.mutex);
        reg.armed.push_back(run_.get());
        first = reg.armed.size() == 1;
    }
    // Outside the registry's lock: the closing work takes it under the
    // platform's.
    if (first) {
        arm(run_.get());
    }
}

RunGuard::~RunGuard() {
    Registry& reg = registry();
    bool last = false;
    {
        const std::lock_guard lock(reg.mutex);
        last = reg.armed.size() == 1 && reg.armed.front() == run_.get();
    }
    if (last) {
        // The process's own run: an ending claimed meanwhile is served while
        // the run can still be found to close, and one that comes later
        // waits for the reports to be closed (release_process_end).
        // Outside the registry's lock: the closing work takes it.
        platform::hold_process_end();
    }
    bool was_first = false;
    const Run* next_first = nullptr;
    {
        const std::lock_guard lock(reg.mutex);
        was_first = !reg.armed.empty() && reg.armed.front() == run_.get();
        std::erase(reg.armed, run_.get());
        next_first = reg.armed.empty() ? nullptr : reg.armed.front();
    }
    // Returns only once closing work that may use this run is done.
    if (was_first && !last) {
        arm(next_first);
    }
}

TestScope::TestScope(const TestDescriptor& test, std::uint64_t thread_number,
                     const std::string* captured, const CheckOwner& checks, const void* key)
    : thread_(platform::current_thread_id()),
      serial_(next_serial.fetch_add(1, std::memory_order_relaxed)) {
    Registry& reg = registry();
    {
        const std::lock_guard lock(reg.mutex);
        reg.running[thread_] =
            Entry{key, test, thread_number, captured, checks, Clock::now(), serial_};
    }
    previous_owner_thread_ = std::exchange(owner_thread, thread_);
    previous_owner_serial_ = std::exchange(owner_serial, serial_);
}

TestScope::~TestScope() {
    owner_thread = previous_owner_thread_;
    owner_serial = previous_owner_serial_;
    Registry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    reg.running.erase(thread_);
}

struct AdoptedThread {
    platform::SignalStack stack;
    std::uint64_t thread = platform::current_thread_id();
};

std::optional<TestOwner> current_test_owner() {
    if (owner_serial == 0) {
        return std::nullopt;
    }
    return TestOwner{owner_thread, owner_serial};
}

AdoptedThread* adopt_test_owner(const TestOwner& owner) {
    auto* const adopted = new (std::nothrow) AdoptedThread();
    if (adopted == nullptr) {
        return nullptr;
    }
    owner_thread = owner.thread;
    owner_serial = owner.serial;
    Registry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    reg.adopted[adopted->thread] = owner;
    return adopted;
}

void release_test_owner(AdoptedThread* adopted) {
    if (adopted == nullptr) {
        return;
    }
    {
        Registry& reg = registry();
        const std::lock_guard lock(reg.mutex);
        reg.adopted.erase(adopted->thread);
    }
    owner_thread = 0;
    owner_serial = 0;
    delete adopted;
}

namespace {
// Under the registry's lock.
std::string output_of(const Entry& entry) {
    std::string output = captured_so_far(entry.captured).value_or(std::string());
    output += checks_report(entry.test.name, entry.thread_number, checks_so_far(entry.checks));
    return output;
}
}  // namespace

std::string output_so_far(const void* key, std::string_view test) {
    Registry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    for (const auto& [thread, entry] : reg.running) {
        if (entry.run == key && entry.test.name == test) {
            return output_of(entry);
        }
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> outputs_in_flight() {
    std::vector<std::pair<std::string, std::string>> outputs;
    Registry& reg = registry();
    const std::lock_guard lock(reg.mutex);
    if (reg.armed.empty()) {
        return outputs;
    }
    const void* const key = reg.armed.front()->key;
    for (const auto& [thread, entry] : reg.running) {
        if (entry.run == key) {
            outputs.emplace_back(std::string(entry.test.name), output_of(entry));
        }
    }
    return outputs;
}

std::string crash_message(int signal) {
    return "the test " + what_happened(ProcessEnd{ProcessEnd::Kind::crash, signal, std::nullopt});
}

std::string exit_message(int status) {
    return "the test " + what_happened(ProcessEnd{ProcessEnd::Kind::exit, status, std::nullopt});
}

}  // namespace test_runner
