#include "execution/execute.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "execution/capture.hpp"
#include "execution/outcome.hpp"
#include "execution/run_guard.hpp"
#include "platform/platform.hpp"

namespace test_runner {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

// A finished test function, as a worker hands it back.
struct Completion {
    std::size_t index = 0;  // position in the plan
    BodyOutcome outcome;
    std::chrono::nanoseconds elapsed{0};
    std::string captured;
};

// Owned jointly by the main thread and every worker, so a worker that
// finishes after the main thread stopped waiting (fail-fast) still has
// somewhere to put its result.
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Completion> done;
    std::atomic<bool> hint_given{false};
    std::atomic<std::uint64_t> next_thread_number{2};  // the main thread is 1

    void push(Completion completion) {
        {
            const std::lock_guard lock(mutex);
            done.push_back(std::move(completion));
        }
        ready.notify_one();
    }

    // The next finished test, or nothing when `deadline` passed first.
    std::optional<Completion> pop(std::optional<Clock::time_point> deadline) {
        std::unique_lock lock(mutex);
        const auto has_result = [&] { return !done.empty(); };
        if (deadline) {
            if (!ready.wait_until(lock, *deadline, has_result)) {
                return std::nullopt;
            }
        } else {
            ready.wait(lock, has_result);
        }
        Completion completion = std::move(done.front());
        done.pop_front();
        return completion;
    }
};

void run_on_worker(const std::shared_ptr<Shared>& shared, const TestDescriptor& test,
                   std::size_t index, bool capture) {
    const std::uint64_t thread_number = shared->next_thread_number++;
    auto buffer = capture ? std::make_shared<CaptureBuffer>() : nullptr;
    Completion completion;
    completion.index = index;
    {
        std::optional<CaptureScope> scope;
        if (buffer) {
            scope.emplace(buffer);
        }
        const TestScope guarded(test, thread_number, buffer, shared.get());
        const auto start = Clock::now();
        completion.outcome = call_test_fn(test);
        completion.elapsed = Clock::now() - start;
        if (completion.outcome.failed) {
            std::string report = failure_report(
                test.name, thread_number, completion.outcome.position, completion.outcome.message);
            if (!shared->hint_given.exchange(true)) {
                report += backtrace_hint;
            }
            write_to_current_stderr(report);
        }
    }
    if (buffer) {
        completion.captured = buffer->take();
    }
    shared->push(std::move(completion));
}

struct Running {
    platform::WorkerThread thread;
    Clock::time_point started;
    bool notified = false;
};

}  // namespace

ExecutionReport execute(const TestPlan& plan, const RunOptions& options, RunRecorder& events,
                        const ExecutionConfig& config) {
    const auto suite_start = Clock::now();
    auto shared = std::make_shared<Shared>();
    ExecutionReport report;
    const std::size_t concurrency = plan.thread_count == 0 ? 1 : plan.thread_count;
    const bool capture = !options.nocapture;
    const std::size_t stack = options.min_stack.value_or(default_stack_size);
    std::map<std::size_t, Running> running;
    bool stop = false;

    const auto finish = [&](const CompletedTest& completed) {
        events.test_finished(completed);
        if (options.fail_fast && is_failure(completed.result.kind)) {
            stop = true;
        }
    };

    events.run_started(
        RunStart{plan.tests.size(), plan.shuffle_seed, concurrency, plan.filtered_out, plan.shard});
    std::optional<RunGuard> guard(std::in_place, events, options, suite_start, shared.get());
    std::size_t next = 0;
    while (!stop && (next < plan.tests.size() || !running.empty())) {
        while (!stop && next < plan.tests.size() && running.size() < concurrency) {
            const std::size_t index = next++;
            const TestDescriptor& test = plan.tests[index];
            events.test_started(test);
            if (test.ignore || !options.run_tests) {
                finish(CompletedTest{test, {ResultKind::ignored, {}}, std::nullopt, {}});
                continue;
            }
            std::optional<platform::WorkerThread> thread = platform::spawn_thread(
                stack, test.name,
                [shared, test, index, capture] { run_on_worker(shared, test, index, capture); });
            if (!thread) {
                finish(CompletedTest{test,
                                     {ResultKind::failed_with_message,
                                      "the runner could not start a thread for the test"},
                                     std::nullopt,
                                     {}});
                continue;
            }
            running.emplace(index, Running{std::move(*thread), Clock::now()});
        }
        if (stop || running.empty()) {
            continue;
        }

        std::optional<Clock::time_point> deadline;
        if (concurrency > 1) {
            for (const auto& [index, run] : running) {
                if (!run.notified) {
                    const auto at = run.started + config.timeout_notice;
                    deadline = deadline ? std::min(*deadline, at) : at;
                }
            }
        }
        std::optional<Completion> completion = shared->pop(deadline);
        if (!completion) {
            const auto now = Clock::now();
            for (auto& [index, run] : running) {
                if (!run.notified && run.started + config.timeout_notice <= now) {
                    run.notified = true;
                    events.timed_out(plan.tests[index]);
                }
            }
            continue;
        }
        auto it = running.find(completion->index);
        it->second.thread.join();
        running.erase(it);

        const TestDescriptor& test = plan.tests[completion->index];
        std::optional<std::chrono::nanoseconds> exec_time;
        if (options.time_options) {
            exec_time = completion->elapsed;
        }
        TestResult result =
            settle_result(test, completion->outcome, exec_time, options.time_options);
        finish(CompletedTest{test, std::move(result), exec_time, std::move(completion->captured)});
    }

    guard.reset();
    report.threads_left_running = !running.empty();
    for (auto& [index, run] : running) {
        run.thread.detach();
    }
    events.run_finished(Clock::now() - suite_start);
    return report;
}

}  // namespace test_runner
