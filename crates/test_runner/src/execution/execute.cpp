#include "execution/execute.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "execution/bench_run.hpp"
#include "execution/capture.hpp"
#include "execution/outcome.hpp"
#include "execution/run_guard.hpp"
#include "platform/platform.hpp"

// How tests travel.
//
// Every test runs on a fresh detached thread of its own. The main thread
// starts the first few (as many as the thread count) and from then on each
// test thread, once its test is done, claims the next test and starts that
// test's thread itself: thread creation, the runner's main per-test cost, is
// spread over the workers instead of queueing on the main thread, which only
// collects results. With one thread this is a single chain, which spares
// each test the main thread's wake-up on another CPU to start the next.
//
// Two runs with one thread keep the main thread starting each test after the
// last one ended: without capture, where a test's own output must follow its
// announcement on the console, and when benchmarks are measured, which share
// the CPU with nothing, not even the main thread's naps.
//
// A finishing thread hands back one record, a Slot: its test's result and
// captured output, and the tests it claimed after it (tests that are not run,
// then the one it started). Records join one queue under one lock, so the
// main thread reports results in completion order and sees each claim right
// after the result that made it, the order in which a main thread starting
// every test itself would have reported them. While results keep coming the
// main thread takes them in batches: waking it for every result would cost
// each one a wake-up on another CPU.
//
// Slots are recycled through a free list, and captured output is written
// straight into the slot's string, so a test whose output stays empty costs
// no allocation.

namespace test_runner {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t default_stack_size = 2 * 1024 * 1024;

// How long the main thread naps between batches of results while they keep
// coming: short enough that nobody watching notices, long enough to collect
// dozens of trivial tests per wake-up.
constexpr std::chrono::milliseconds nap_time{1};

constexpr std::string_view thread_start_failure =
    "the runner could not start a thread for the test";
constexpr std::string_view thread_ended = "the test ended its thread before it finished";

struct Run;

// One test on its way from a claim to the main thread.
struct Slot : platform::ThreadStart {
    Run* run = nullptr;
    Slot* next = nullptr;  // in the completion queue or the free list

    // Set by whoever claims the test, while the plan is known to be alive:
    // the worker never reads the plan, which the main thread may drop while
    // tests still run after --fail-fast.
    std::size_t index = 0;
    TestDescriptor test;

    // Set by the worker.
    TestResult result;
    std::optional<std::chrono::nanoseconds> exec_time;
    std::string captured;
    // Runs left after a failure, and the tries that failed so far.
    std::uint32_t tries_left = 0;
    std::vector<FailedTry> failed_tries;

    // Tests claimed when this record was handed back: [claimed_begin,
    // claimed_end) are not run, except the last when `started` is set.
    std::size_t claimed_begin = 0;
    std::size_t claimed_end = 0;
    bool started = false;
    Clock::time_point started_at;

    // The worker slot (chain of threads) the test runs in, and when its
    // thread began and ended the test: a timeline's lane and slice.
    std::size_t lane = 0;
    Clock::time_point ran_from;
    Clock::time_point ran_to;
};

// State shared by the main thread and every test thread of one run. Freed by
// whoever lets go of it last, so a test still running after the main thread
// stopped waiting (fail-fast, or a failed report) keeps a place to finish.
struct Run {
    // Fixed before the first thread starts.
    const TestDescriptor* const* tests = nullptr;  // the plan's order
    std::size_t test_count = 0;
    bool run_tests = true;
    bool capture = true;
    bool fail_fast = false;
    bool chain = false;  // test threads start their successors
    std::optional<TimeOptions> time_options;
    std::size_t stack_size = default_stack_size;
    std::uint32_t retries = 0;  // the run's count, for tests without their own
    bool retry_in_fresh_process = false;
    std::function<void(const TestDescriptor&)> tell_chained_start;
    std::function<void(const TestDescriptor&)> tell_body_done;

    std::atomic<std::uint64_t> next_thread_number{2};  // the main thread is 1
    std::atomic<bool> hint_given{false};
    std::atomic<int> references{1};

    std::mutex mutex;
    // What the main thread sleeps on; an ending rings it too.
    platform::WakeWord wake;
    // Guarded by `mutex`.
    std::size_t cursor = 0;  // next test of the plan to claim
    bool stop = false;       // claim nothing more
    bool main_sleeping = false;
    bool collecting = false;  // the main thread is reporting records it took
    Slot* done_head = nullptr;
    Slot* done_tail = nullptr;
    Slot* free_slots = nullptr;
    std::vector<std::unique_ptr<Slot>> all_slots;

    void retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    // Under the lock.
    Slot* take_slot() {
        Slot* slot = free_slots;
        if (slot != nullptr) {
            free_slots = slot->next;
        } else {
            all_slots.push_back(std::make_unique<Slot>());
            slot = all_slots.back().get();
            slot->run = this;
        }
        slot->next = nullptr;
        return slot;
    }

    // Under the lock: advances past tests that are not run and claims the
    // first that is. Returns its slot, or nothing when the plan ran out or
    // the run stopped. `begin` and `end` receive the claimed range.
    Slot* claim(std::size_t& begin, std::size_t& end) {
        begin = end = cursor;
        if (stop) {
            return nullptr;
        }
        while (cursor < test_count) {
            const std::size_t index = cursor++;
            end = cursor;
            const TestDescriptor& test = *tests[index];
            if (!test.ignore && (run_tests || is_benchmark(test))) {
                Slot* slot = take_slot();
                slot->index = index;
                slot->test = test;
                slot->tries_left =
                    test.retries >= 0 ? static_cast<std::uint32_t>(test.retries) : retries;
                slot->failed_tries.clear();
                return slot;
            }
        }
        return nullptr;
    }
};

void run_test(Run& run, Slot& slot) {
    const TestDescriptor& test = slot.test;
    slot.ran_from = Clock::now();
    platform::name_this_thread(test.name);
    const std::uint64_t thread_number = run.next_thread_number.fetch_add(1);
    slot.captured.clear();
    BodyOutcome outcome;
    std::optional<BenchMeasurement> bench;  // of a measured benchmark
    std::chrono::nanoseconds elapsed{0};
    {
        std::optional<CaptureScope> scope;
        if (run.capture) {
            scope.emplace(&slot.captured);
        }
        // Opened around the whole test, so an ending that stops it can read
        // the checks it failed; the body's own scope joins it.
        const CheckScope checks;
        const TestScope guarded(test, thread_number, run.capture ? &slot.captured : nullptr,
                                checks.owner(), &run);
        const auto start = Clock::now();
        outcome = run_body(test, bench);
        elapsed = Clock::now() - start;
        if (outcome.failed) {
            std::string report =
                failure_report(test.name, thread_number, outcome.position, outcome.message);
            if (!run.hint_given.exchange(true)) {
                report += backtrace_hint;
            }
            write_to_current_stderr(report);
        }
    }
    slot.exec_time.reset();
    if (run.time_options) {
        slot.exec_time = elapsed;
    }
    slot.result = settle_run(test, outcome, bench, slot.exec_time, run.time_options);
    slot.ran_to = Clock::now();
}

bool start_thread(Run& run, Slot* slot);

// The results handed back and not yet taken by the main thread, for a run
// closed while the process ends. They are taken from it, so it cannot
// report them as well, and nothing more is claimed. Records the main thread
// took already are its own to report: this waits (a while) until it has.
// The lock may be held by a thread the ending stopped, so it is only tried.
std::vector<CompletedTest> handed_back(Run& run) {
    std::vector<CompletedTest> results;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::unique_lock lock(run.mutex, std::try_to_lock);
        if (lock.owns_lock() && !run.collecting) {
            run.stop = true;
            for (const Slot* slot = run.done_head; slot != nullptr; slot = slot->next) {
                results.push_back(
                    CompletedTest{slot->test, slot->result, slot->exec_time, slot->captured});
            }
            run.done_head = run.done_tail = nullptr;
            return results;
        }
        if (lock.owns_lock()) {
            lock.unlock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return results;
}

// Hands `slot` back to the main thread. A test thread also claims the next
// test (unless its own failure ends a fail-fast run) and returns that test's
// slot for the caller to start.
Slot* hand_back(Run& run, Slot* slot, bool claim_next) {
    Slot* successor = nullptr;
    bool wake_main = false;
    {
        const std::lock_guard lock(run.mutex);
        if (is_failure(slot->result.kind) &&
            (run.fail_fast || (run.retry_in_fresh_process && slot->tries_left > 0))) {
            // Fail-fast ends the run; a test to try again in a fresh
            // process ends this one's share of it.
            run.stop = true;
        }
        slot->started = false;
        if (claim_next) {
            successor = run.claim(slot->claimed_begin, slot->claimed_end);
            if (successor != nullptr) {
                slot->started = true;
                slot->started_at = Clock::now();
                successor->lane = slot->lane;
            }
        } else {
            slot->claimed_begin = slot->claimed_end = run.cursor;
        }
        if (run.done_tail != nullptr) {
            run.done_tail->next = slot;
        } else {
            run.done_head = slot;
        }
        run.done_tail = slot;
        // A napping main thread is woken too when a chain of tests ends: the
        // run is nearly over, and its last results should not wait for the
        // end of a nap.
        wake_main = std::exchange(run.main_sleeping, false) || (claim_next && successor == nullptr);
    }
    if (wake_main) {
        run.wake.ring();
    }
    return successor;
}

// Starts the thread of `slot`'s test. One that cannot start is handed back
// failed, and the next test claimed in its place. `told`: the start of
// `slot`'s test has been reported already.
void start_in_chain(Run& run, Slot* slot, bool told) {
    for (; slot != nullptr; told = false) {
        if (!told && run.tell_chained_start) {
            run.tell_chained_start(slot->test);
        }
        if (start_thread(run, slot)) {
            return;
        }
        slot->ran_from = slot->ran_to = Clock::now();
        slot->result = {ResultKind::failed_with_message, std::string(thread_start_failure)};
        slot->exec_time.reset();
        slot->captured.clear();
        slot = hand_back(run, slot, true);
    }
}

// A failed test with tries left runs again on a fresh thread, which takes
// the slot over; false when no thread could start (the failure stands).
bool retry(Run& run, Slot* slot) {
    --slot->tries_left;
    slot->failed_tries.push_back(FailedTry{slot->result.message, std::move(slot->captured)});
    slot->captured.clear();
    if (start_thread(run, slot)) {
        return true;
    }
    slot->captured = std::move(slot->failed_tries.back().captured);
    slot->failed_tries.pop_back();
    return false;
}

// Hands back the slot of a test whose thread ends under it (pthread_exit
// unwinds the stack through here), as a failure, and goes on with the run.
class ThreadEndWatch {
  public:
    explicit ThreadEndWatch(Slot& slot) : slot_(slot) {}
    ThreadEndWatch(const ThreadEndWatch&) = delete;
    ThreadEndWatch& operator=(const ThreadEndWatch&) = delete;
    ~ThreadEndWatch();
    void done() { done_ = true; }

  private:
    Slot& slot_;
    bool done_ = false;
};

void thread_main(platform::ThreadStart* start) {
    auto* slot = static_cast<Slot*>(start);
    Run& run = *slot->run;
    ThreadEndWatch watch(*slot);
    run_test(run, *slot);
    watch.done();
    if (slot->tries_left > 0 && is_failure(slot->result.kind) && !run.retry_in_fresh_process &&
        retry(run, slot)) {
        run.release();
        return;
    }
    slot->result.failed_tries = std::move(slot->failed_tries);
    slot->failed_tries.clear();
    if (run.tell_body_done) {
        run.tell_body_done(slot->test);
    }
    start_in_chain(run, hand_back(run, slot, run.chain), false);
    run.release();
}

ThreadEndWatch::~ThreadEndWatch() {
    if (done_) {
        return;
    }
    Run& run = *slot_.run;
    slot_.exec_time.reset();
    slot_.ran_to = Clock::now();
    slot_.result = {ResultKind::failed_with_message, std::string(thread_ended)};
    slot_.result.failed_tries = std::move(slot_.failed_tries);
    slot_.failed_tries.clear();
    if (run.tell_body_done) {
        run.tell_body_done(slot_.test);
    }
    start_in_chain(run, hand_back(run, &slot_, run.chain), false);
    run.release();
}

bool start_thread(Run& run, Slot* slot) {
    slot->entry = &thread_main;
    run.retain();
    if (!platform::start_detached_thread(run.stack_size, slot)) {
        run.release();
        return false;
    }
    return true;
}

struct Running {
    std::size_t index;
    Clock::time_point started;
    bool notified = false;
};

// The main thread's side of a run.
class Collector {
  public:
    Collector(const TestPlan& plan, const RunOptions& options, RunRecorder& events,
              const ExecutionConfig& config)
        : plan_(plan),
          options_(options),
          events_(events),
          config_(config),
          concurrency_(plan.thread_count == 0 ? 1 : plan.thread_count),
          run_(new Run),
          batching_(!config.report_start_first && !options.nocapture &&
                    (concurrency_ > 1 || !options.bench_benchmarks)) {
        run_->tests = plan.tests.order().data();
        run_->test_count = plan.tests.size();
        run_->run_tests = options.run_tests;
        run_->capture = !options.nocapture;
        run_->fail_fast = options.fail_fast;
        run_->chain = !config.report_start_first &&
                      (concurrency_ > 1 || (!options.nocapture && !options.bench_benchmarks));
        run_->time_options = options.time_options;
        run_->retries = options.retries;
        run_->retry_in_fresh_process = config.retry_in_fresh_process;
        run_->tell_chained_start = config.tell_chained_start;
        run_->tell_body_done = config.tell_body_done;
        run_->stack_size = options.min_stack.value_or(default_stack_size);
        running_.reserve(concurrency_);
    }

    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    ~Collector() {
        {
            // Whatever ended the run, test threads still running claim
            // nothing more: the plan goes away with this frame.
            const std::lock_guard lock(run_->mutex);
            run_->stop = true;
        }
        run_->release();
    }

    ExecutionReport execute() {
        const auto suite_start = Clock::now();
        events_.run_started(RunStart{plan_.tests.size(), plan_.shuffle_seed, concurrency_,
                                     plan_.filtered_out, plan_.shard});
        std::optional<RunGuard> guard(
            std::in_place, events_, options_, suite_start, run_, &run_->wake,
            [run = run_] { return handed_back(*run); }, config_.closed_early);
        if (run_->chain) {
            start_first_tests();
        } else {
            start_next_test();
        }
        while (!stop_ && !running_.empty()) {
            Slot* done = wait_for_results();
            if (done == nullptr) {
                give_timeout_notices();
                if (stop_at_time_limit()) {
                    break;
                }
                continue;
            }
            collect_all(done);
            if (!run_->chain) {
                start_next_test();
            }
        }
        guard.reset();
        ExecutionReport report;
        report.threads_left_running = !running_.empty() || stopped_at_time_limit_;
        events_.run_finished(Clock::now() - suite_start);
        return report;
    }

  private:
    void finish(const CompletedTest& completed, std::size_t index,
                const TestPlacement* placement = nullptr) {
        events_.test_finished(completed, index, placement);
        if (options_.fail_fast && is_failure(completed.result.kind)) {
            events_.stop_on_request(ended_by_fail_fast_reason(completed.desc.name));
            stop_ = true;
        }
    }

    // Reports the records from `done` on and recycles them.
    void collect_all(Slot* done) {
        Slot* last = done;
        for (Slot* slot = done; slot != nullptr; slot = slot->next) {
            if (!stop_) {
                collect(*slot);
            }
            slot->captured = std::string();
            slot->result.message = std::string();
            last = slot;
        }
        recycle(done, last);
    }

    // A thread cannot be stopped: when a test outlives its time limit, the
    // run ends around it. Tests already done keep their results, the test
    // fails as timed out, the others still running fail naming it, each
    // with what it wrote so far, and the process ends without waiting for
    // them.
    bool stop_at_time_limit() {
        if (!config_.stop_at_time_limits) {
            return false;
        }
        const auto now = Clock::now();
        const auto over = std::find_if(running_.begin(), running_.end(), [&](const Running& r) {
            const auto limit = time_limit_of(plan_.tests[r.index], options_);
            return limit && r.started + *limit <= now;
        });
        if (over == running_.end()) {
            return false;
        }
        const std::size_t culprit = over->index;
        const std::chrono::nanoseconds limit = *time_limit_of(plan_.tests[culprit], options_);
        {
            std::unique_lock lock(run_->mutex);
            run_->stop = true;
            Slot* done = std::exchange(run_->done_head, nullptr);
            run_->done_tail = nullptr;
            run_->collecting = done != nullptr;
            lock.unlock();
            if (done != nullptr) {
                collect_all(done);
            }
        }
        const auto is_culprit = [&](const Running& r) { return r.index == culprit; };
        if (stop_ || std::none_of(running_.begin(), running_.end(), is_culprit)) {
            return stop_;  // it finished after all, or fail-fast ended the run
        }
        std::stable_partition(running_.begin(), running_.end(), is_culprit);
        const std::string_view culprit_name = plan_.tests[culprit].name;
        events_.give_up(ended_by_time_limit_reason(culprit_name, limit));
        for (const Running& r : running_) {
            const TestDescriptor& test = plan_.tests[r.index];
            std::optional<std::chrono::nanoseconds> exec_time;
            if (options_.time_options) {
                exec_time = now - r.started;
            }
            const std::string message = r.index == culprit
                                            ? timed_out_message(limit)
                                            : stopped_by_time_limit_message(culprit_name, limit);
            // What it wrote and the checks it failed before it was stopped.
            events_.test_finished(CompletedTest{test,
                                                {ResultKind::failed_with_message, message},
                                                exec_time,
                                                output_so_far(run_, test.name)},
                                  r.index);
        }
        running_.clear();
        stop_ = true;
        stopped_at_time_limit_ = true;
        return true;
    }

    void announce_ignored(std::size_t begin, std::size_t end) {
        for (std::size_t index = begin; index < end && !stop_; ++index) {
            const TestDescriptor& test = plan_.tests[index];
            events_.test_started(test);
            finish(CompletedTest{test, {ResultKind::ignored, {}}, std::nullopt, {}}, index);
        }
    }

    // Capture is installed by the first run that starts a test thread with
    // capture on, not at start-up: a run that lists, fails to parse or runs
    // nothing never pays for it.
    void prepare_first_thread() {
        if (!first_thread_prepared_) {
            first_thread_prepared_ = true;
            install_thread_inheritance();
            if (run_->capture) {
                install_capture();
            }
        }
    }

    // With several threads: claims the first tests, as many as the thread
    // count, in one go, before any test thread can claim, so tests start in
    // plan order; from then on the test threads claim.
    void start_first_tests() {
        struct Claim {
            std::size_t begin;
            std::size_t end;
            Slot* slot;
        };
        std::vector<Claim> claims;
        claims.reserve(concurrency_);
        {
            const std::lock_guard lock(run_->mutex);
            for (std::size_t i = 0; i < concurrency_; ++i) {
                Claim claim{0, 0, nullptr};
                claim.slot = run_->claim(claim.begin, claim.end);
                claims.push_back(claim);
                if (claim.slot == nullptr) {
                    break;
                }
                claim.slot->lane = i;
            }
        }
        for (const Claim& claim : claims) {
            announce_ignored(claim.begin, claim.slot != nullptr ? claim.end - 1 : claim.end);
            if (claim.slot != nullptr) {
                events_.test_started(plan_.tests[claim.slot->index]);
                running_.push_back({claim.slot->index, Clock::now()});
            }
        }
        for (const Claim& claim : claims) {
            if (claim.slot != nullptr) {
                prepare_first_thread();
                start_in_chain(*run_, claim.slot, true);
            }
        }
    }

    // With one thread: starts the next test once the last one is done.
    void start_next_test() {
        while (!stop_ && running_.empty()) {
            std::size_t begin = 0;
            std::size_t end = 0;
            Slot* slot = nullptr;
            {
                const std::lock_guard lock(run_->mutex);
                slot = run_->claim(begin, end);
            }
            if (slot != nullptr) {
                slot->lane = 0;
            }
            announce_ignored(begin, slot != nullptr ? end - 1 : end);
            if (slot == nullptr) {
                return;
            }
            events_.test_started(plan_.tests[slot->index]);
            prepare_first_thread();
            running_.push_back({slot->index, Clock::now()});
            if (!start_thread(*run_, slot)) {
                running_.pop_back();
                finish(CompletedTest{plan_.tests[slot->index],
                                     {ResultKind::failed_with_message,
                                      std::string(thread_start_failure)},
                                     std::nullopt,
                                     {}},
                       slot->index);
                recycle(slot, slot);
            }
        }
    }

    void collect(Slot& slot) {
        const auto it = std::find_if(running_.begin(), running_.end(),
                                     [&](const Running& r) { return r.index == slot.index; });
        if (it != running_.end()) {
            running_.erase(it);
        }
        const TestDescriptor& test = plan_.tests[slot.index];
        const TestPlacement placement{slot.lane, slot.ran_from, slot.ran_to,
                                      platform::kept_thread_name(test.name), std::nullopt};
        finish(
            CompletedTest{test, std::move(slot.result), slot.exec_time, std::move(slot.captured)},
            slot.index, &placement);
        if (stop_) {
            return;
        }
        const std::size_t ignored_end = slot.started ? slot.claimed_end - 1 : slot.claimed_end;
        announce_ignored(slot.claimed_begin, ignored_end);
        if (slot.started && !stop_) {
            events_.test_started(plan_.tests[ignored_end]);
            running_.push_back({ignored_end, slot.started_at});
        }
    }

    // Returns the list from `first` to `last` to the free slots.
    void recycle(Slot* first, Slot* last) {
        const std::lock_guard lock(run_->mutex);
        last->next = run_->free_slots;
        run_->free_slots = first;
        run_->collecting = false;
    }

    std::optional<Clock::time_point> next_deadline() const {
        std::optional<Clock::time_point> deadline;
        const auto earliest = [&deadline](Clock::time_point at) {
            deadline = deadline ? std::min(*deadline, at) : at;
        };
        for (const Running& r : running_) {
            if (concurrency_ > 1 && !r.notified) {
                earliest(r.started + config_.timeout_notice);
            }
            if (const auto limit = time_limit_of(plan_.tests[r.index], options_);
                limit && config_.stop_at_time_limits) {
                earliest(r.started + std::chrono::duration_cast<Clock::duration>(*limit));
            }
        }
        return deadline;
    }

    // The records handed back since the last call, oldest first; nothing
    // when the next timeout notice is due first.
    //
    // While results keep coming, the main thread naps between batches and
    // test threads do not wake it: one wake-up per batch instead of one per
    // result. A nap that finds nothing turns into a sleep that the next
    // result ends. With one thread at a time every result is waited for, as
    // the next test starts only after it.
    //
    // Each wake-up first serves an ending a test handed over (a crash, an
    // exit, an interruption): the closing work runs on this thread.
    Slot* wait_for_results() {
        const std::optional<Clock::time_point> deadline = next_deadline();
        bool nap = napping_;
        for (;;) {
            const std::uint32_t seen = run_->wake.seen();
            RunGuard::serve();
            {
                const std::lock_guard lock(run_->mutex);
                if (run_->done_head != nullptr) {
                    run_->main_sleeping = false;
                    napping_ = batching_;
                    Slot* done = std::exchange(run_->done_head, nullptr);
                    run_->done_tail = nullptr;
                    run_->collecting = true;
                    return done;
                }
                if (deadline && Clock::now() >= *deadline) {
                    run_->main_sleeping = false;
                    napping_ = false;
                    return nullptr;
                }
                // A nap is not announced: results wait for its end.
                run_->main_sleeping = !nap;
            }
            if (nap) {
                nap = false;
                auto until = Clock::now() + nap_time;
                if (deadline && *deadline < until) {
                    until = *deadline;
                }
                run_->wake.wait(seen, until);
                continue;
            }
            // Lines held back while results kept coming go out before the
            // main thread sleeps: whoever reads the console then has every
            // line of the tests done so far.
            events_.idle();
            run_->wake.wait(seen, deadline);
        }
    }

    void give_timeout_notices() {
        if (concurrency_ <= 1) {
            return;
        }
        const auto now = Clock::now();
        for (Running& r : running_) {
            if (!r.notified && r.started + config_.timeout_notice <= now) {
                r.notified = true;
                events_.timed_out(plan_.tests[r.index]);
            }
        }
    }

    const TestPlan& plan_;
    const RunOptions& options_;
    RunRecorder& events_;
    const ExecutionConfig& config_;
    const std::size_t concurrency_;
    Run* run_;
    std::vector<Running> running_;
    bool first_thread_prepared_ = false;
    // Results may wait for the main thread's next look: only when test
    // threads start their successors and their output is captured (without
    // capture a result line belongs next to the test's own output).
    const bool batching_;
    bool napping_ = false;
    bool stop_ = false;
    bool stopped_at_time_limit_ = false;
};

}  // namespace

ExecutionReport execute(const TestPlan& plan, const RunOptions& options, RunRecorder& events,
                        const ExecutionConfig& config) {
    Collector collector(plan, options, events, config);
    return collector.execute();
}

}  // namespace test_runner
