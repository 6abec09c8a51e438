#include "execution/isolation.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "execution/outcome.hpp"
#include "execution/run_guard.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "terminal/output.hpp"

namespace test_runner {

namespace {

using Clock = std::chrono::steady_clock;

// The child's events, one message each: a tag byte, then fixed-size
// numbers in this machine's byte order (parent and child are the same
// executable) and texts as a 64-bit length and the bytes.
enum class Tag : char {
    start = 'S',
    // A test thread is about to start the test after its own: sent from
    // that thread, ahead of the main thread's start event for it, so the
    // parent always knows which tests a child that dies was running.
    claimed = 'K',
    // A test's function has returned, on its thread; its result follows
    // from the main thread. Sent from that thread.
    body_done = 'B',
    timeout = 'T',
    result = 'R',
    done = 'D',
    closed = 'C',
    output = 'O',      // what a test in flight wrote so far, when the parent asked
    output_end = 'E',  // ... and there is no more of it
};

// A byte a child waits for after a test start, when it has to.
constexpr char go_on = 'g';
// A byte asking a child for what its tests in flight wrote so far (only
// with capture, when the child waits for no reply): the parent is about to
// stop it at a time limit.
constexpr char send_outputs = 'o';

// How long the parent waits for those outputs before it stops the child
// anyway (one stuck where it cannot answer).
constexpr std::chrono::seconds output_wait{2};

// Every message from a child goes whole through here: the main thread
// reports, the ending closes the run, and the answering thread sends
// outputs, each on its own thread.
std::mutex& channel_mutex() {
    static std::mutex* const instance = new std::mutex();  // used until the process ends
    return *instance;
}

class Encoder {
  public:
    void tag(Tag tag) { bytes_.push_back(static_cast<char>(tag)); }
    template <typename T>
    void number(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes_.append(raw, sizeof(T));
    }
    void text(std::string_view text) {
        number<std::uint64_t>(text.size());
        bytes_.append(text);
    }
    [[nodiscard]] const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

class Decoder {
  public:
    explicit Decoder(int fd) : fd_(fd) {}
    template <typename T>
    [[nodiscard]] bool number(T& value) {
        return platform::read_exact(fd_, &value, sizeof(T));
    }
    [[nodiscard]] bool text(std::string& text) {
        std::uint64_t size = 0;
        if (!number(size)) {
            return false;
        }
        text.resize(size);
        return size == 0 || platform::read_exact(fd_, text.data(), size);
    }

  private:
    int fd_;
};

// The child's one reporter: every event goes to the parent as it happens.
class ParentChannel final : public Reporter {
  public:
    ParentChannel(platform::ChildChannel channel, bool wait_for_replies)
        : channel_(std::move(channel)), wait_(wait_for_replies) {}

    // Tells the parent, on a test thread, the test it is about to start
    // (Tag::claimed) or has just run (Tag::body_done). Uses nothing this
    // reporter owns, so it may run while the run winds down.
    [[nodiscard]] std::function<void(const TestDescriptor&)> teller(Tag tag) const {
        return [events = channel_.events, tag](const TestDescriptor& test) {
            Encoder message;
            message.tag(tag);
            message.text(test.name);
            const std::lock_guard lock(channel_mutex());
            // A parent that stopped reading learns of this child's end anyway.
            (void)platform::write_all(events, message.bytes());
        };
    }

    void on_test_start(const TestDescriptor& test) override {
        Encoder message;
        message.tag(Tag::start);
        message.text(test.name);
        send(message);
        char reply = 0;
        if (wait_ && !platform::read_exact(channel_.replies, &reply, 1)) {
            throw IoError("the parent process stopped answering");
        }
    }

    void on_timeout(const TestDescriptor& test) override {
        Encoder message;
        message.tag(Tag::timeout);
        message.text(test.name);
        send(message);
    }

    void on_result(const CompletedTest& test, const RunState& /*state*/) override {
        Encoder message;
        message.tag(Tag::result);
        message.text(test.desc.name);
        message.number(static_cast<std::uint8_t>(test.result.kind));
        message.text(test.result.message);
        message.number<std::uint8_t>(test.exec_time ? 1 : 0);
        message.number<std::int64_t>(test.exec_time ? test.exec_time->count() : 0);
        message.text(test.captured);
        const BenchMeasurement bench = test.result.bench.value_or(BenchMeasurement{});
        message.number<std::uint8_t>(test.result.bench ? 1 : 0);
        message.number<std::int64_t>(bench.median.count());
        message.number<std::int64_t>(bench.deviation.count());
        message.number<std::uint8_t>(bench.mib_per_second ? 1 : 0);
        message.number<double>(bench.mib_per_second.value_or(0.0));
        message.number<std::int64_t>(bench.total.count());
        message.number<std::uint32_t>(static_cast<std::uint32_t>(test.result.failed_tries.size()));
        for (const FailedTry& failed : test.result.failed_tries) {
            message.text(failed.message);
            message.text(failed.captured);
        }
        send(message);
    }

    // The run is over (also when the process ends under it, before
    // send_closed): a child that stops before its last test says so here.
    void on_run_finish(const RunState& /*state*/) override {
        Encoder message;
        message.tag(Tag::done);
        message.text("");
        send(message);
    }

    // The process is ending under the run: whether the test that ended it
    // was found (its result is sent already).
    void send_closed(bool found) {
        Encoder message;
        message.tag(Tag::closed);
        message.text("");
        message.number<std::uint8_t>(found ? 1 : 0);
        try {
            send(message);
        } catch (const IoError&) {
            // The parent is gone; nothing is left to tell.
        }
    }

  private:
    void send(const Encoder& message) {
        const std::lock_guard lock(channel_mutex());
        // What tests wrote straight to the console (no-capture) must be
        // out before the parent reports the next step, as it would be in
        // one process sharing one buffer.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        if (!platform::write_all(channel_.events, message.bytes())) {
            throw IoError("the parent process stopped reading");
        }
    }

    platform::ChildChannel channel_;
    bool wait_;
};

bool read_result(Decoder& in, CompletedTest& test) {
    std::uint8_t kind = 0;
    std::uint8_t timed = 0;
    std::int64_t exec_ns = 0;
    std::uint8_t has_bench = 0;
    std::uint8_t has_mib = 0;
    double mib = 0;
    std::int64_t median = 0;
    std::int64_t deviation = 0;
    std::int64_t total = 0;
    if (!in.number(kind) || kind > static_cast<std::uint8_t>(ResultKind::bench) ||
        !in.text(test.result.message) || !in.number(timed) || !in.number(exec_ns) ||
        !in.text(test.captured) || !in.number(has_bench) || !in.number(median) ||
        !in.number(deviation) || !in.number(has_mib) || !in.number(mib) || !in.number(total)) {
        return false;
    }
    test.result.kind = static_cast<ResultKind>(kind);
    if (timed != 0) {
        test.exec_time = std::chrono::nanoseconds(exec_ns);
    }
    if (has_bench != 0) {
        BenchMeasurement bench;
        bench.median = std::chrono::nanoseconds(median);
        bench.deviation = std::chrono::nanoseconds(deviation);
        if (has_mib != 0) {
            bench.mib_per_second = mib;
        }
        bench.total = std::chrono::nanoseconds(total);
        test.result.bench = bench;
    }
    std::uint32_t tries = 0;
    if (!in.number(tries)) {
        return false;
    }
    for (std::uint32_t i = 0; i < tries; ++i) {
        FailedTry failed;
        if (!in.text(failed.message) || !in.text(failed.captured)) {
            return false;
        }
        test.result.failed_tries.push_back(std::move(failed));
    }
    return true;
}

// What the child's death means for the test that caused it.
std::string death_message(const platform::ChildEnd& end) {
    if (end.signalled && (end.code == SIGINT || end.code == SIGTERM)) {
        return "interrupted: " + platform::ending_description(end.code);
    }
    return end.signalled ? crash_message(end.code) : exit_message(end.code);
}

// What a child's death means for a test that ran in it beside `others`
// ("'a', 'b'") and passed when run again alone.
std::string death_beside_message(const platform::ChildEnd& end, const std::string& others) {
    const std::string ended =
        end.signalled ? "crashed (signal " + platform::signal_description(end.code) + ")"
                      : "ended with status " + std::to_string(end.code);
    return "the process running the test beside " + others + " " + ended +
           "; run again alone, the test passed";
}

// Which tests a child runs: positions in the plan, in order, and whether one
// at a time (to find which of several took a process down).
struct ChildOrder {
    std::vector<std::size_t> tests;
    bool one_at_a_time = false;
};

// "run=0-41,43,45-99" (ranges keep a long plan short), then ";one" and
// ";seed=S" when they apply.
std::string child_value(const ChildOrder& order, const std::optional<std::uint64_t>& seed) {
    std::string value = "run=";
    const std::vector<std::size_t>& tests = order.tests;
    for (std::size_t i = 0; i < tests.size();) {
        std::size_t j = i;
        while (j + 1 < tests.size() && tests[j + 1] == tests[j] + 1) {
            ++j;
        }
        if (i != 0) {
            value += ',';
        }
        value += std::to_string(tests[i]);
        if (j != i) {
            value += '-' + std::to_string(tests[j]);
        }
        i = j + 1;
    }
    if (order.one_at_a_time) {
        value += ";one";
    }
    if (seed) {
        value += ";seed=" + std::to_string(*seed);
    }
    return value;
}

bool parse_child_value(std::string_view value, ChildRun& run) {
    const auto number = [](std::string_view text, auto& out) {
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && ec == std::errc{} && ptr == text.data() + text.size();
    };
    constexpr std::string_view run_key = "run=";
    if (value.substr(0, run_key.size()) != run_key) {
        return false;
    }
    value.remove_prefix(run_key.size());
    const std::string_view ranges = value.substr(0, value.find(';'));
    value.remove_prefix(ranges.size());
    std::string_view rest = ranges;
    while (!rest.empty()) {
        const std::string_view range = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), range.size() + 1));
        const std::size_t dash = range.find('-');
        std::size_t first = 0;
        std::size_t last = 0;
        if (!number(range.substr(0, dash), first)) {
            return false;
        }
        last = first;
        if (dash != std::string_view::npos &&
            (!number(range.substr(dash + 1), last) || last < first)) {
            return false;
        }
        for (std::size_t i = first; i <= last; ++i) {
            run.tests.push_back(i);
        }
    }
    while (!value.empty()) {
        value.remove_prefix(1);  // the ';'
        const std::string_view item = value.substr(0, value.find(';'));
        value.remove_prefix(item.size());
        constexpr std::string_view seed_key = "seed=";
        if (item == "one") {
            run.one_at_a_time = true;
        } else if (item.substr(0, seed_key.size()) == seed_key) {
            std::uint64_t seed = 0;
            if (!number(item.substr(seed_key.size()), seed)) {
                return false;
            }
            run.shuffle_seed = seed;
        } else {
            return false;
        }
    }
    return true;
}

// One child's run as the parent sees it.
struct ChildRunState {
    std::vector<std::pair<std::size_t, Clock::time_point>> in_flight;  // started, no result
    std::size_t started = 0;
    bool stop = false;                     // fail-fast saw a failure
    bool done = false;                     // the child finished its run
    bool closed = false;                   // the child closed its run as the process ended
    bool found = false;                    // ... and reported the test that ended it
    std::optional<std::size_t> timed_out;  // the test this process stopped at its limit
    std::chrono::nanoseconds limit{0};
    // Once a test is past its limit: until when the child may still send
    // what its test wrote, and what it sent.
    std::optional<Clock::time_point> outputs_until;
    std::string timed_out_output;
};

class IsolatedRun {
  public:
    IsolatedRun(const TestPlan& plan, const RunOptions& options, RunRecorder& events,
                std::span<const std::string> args, const std::function<void()>& before_reply)
        : plan_(plan),
          options_(options),
          events_(events),
          args_(args),
          before_reply_(before_reply) {
        for (std::size_t i = 0; i < plan.tests.size(); ++i) {
            index_of_.emplace(plan.tests[i].name, i);
        }
        announced_.assign(plan.tests.size(), false);
        finished_.assign(plan.tests.size(), false);
        failed_tries_.resize(plan.tests.size());
        unfinished_ = plan.tests.size();
    }

    // Children run the pending tests until none is left. A test that ends
    // its child fails with that cause; the tests running beside it run again
    // in the next child. When the child cannot tell which test ended it
    // (killed from outside, out of memory), the suspects run again one at a
    // time, so the guilty one ends a child alone.
    void run() {
        ChildOrder suspects;
        while (unfinished_ > 0) {
            ChildOrder order;
            if (!suspects.tests.empty()) {
                order = std::exchange(suspects, {});
                order.one_at_a_time = true;
            } else {
                for (std::size_t i = 0; i < finished_.size(); ++i) {
                    if (!finished_[i]) {
                        order.tests.push_back(i);
                    }
                }
            }
            std::optional<platform::Child> child = platform::start_child(
                args_, isolated_child_variable, child_value(order, plan_.shuffle_seed));
            if (!child) {
                throw IoError("could not start a process to run the tests in");
            }
            ChildRunState state;
            child_id_ = child->id;
            running_child_.store(child->id);
            relay(*child, state);
            if (state.stop) {
                // Fail-fast: the first failure ends the run, as in one process;
                // tests still running are not reported.
                platform::kill_child(*child);
                (void)platform::wait_child(*child);
                running_child_.store(0);
                return;
            }
            const platform::ChildEnd end = platform::wait_child(*child);
            running_child_.store(0);
            if (state.timed_out) {
                finish(*state.timed_out,
                       {ResultKind::failed_with_message, timed_out_message(state.limit)},
                       std::move(state.timed_out_output));
            } else if (const bool explained =
                           (state.closed && state.found) || (state.done && !state.closed);
                       !explained && std::any_of(order.tests.begin(), order.tests.end(),
                                                 [this](std::size_t i) { return !finished_[i]; })) {
                // The child died, and did not say which test ended it. Every
                // test is told before it runs (by the test thread that starts
                // it, when one does), so the tests in flight are all it was
                // running.
                if (state.in_flight.size() == 1) {
                    // The one suspect: it fails with the death, also should it
                    // pass when run again (unless it has tries left).
                    const std::size_t index = state.in_flight.front().first;
                    TestResult died{ResultKind::failed_with_message, death_message(end)};
                    std::string no_output;
                    if (!retry_later(index, died, no_output)) {
                        finish(index, std::move(died));
                    }
                    if (suspicion_) {
                        release_suspects(false);  // the guilty one is found
                    }
                } else {
                    // Several suspects run again one at a time, so the guilty
                    // one ends a child alone; with none, the rest of this
                    // child's tests do.
                    for (const auto& [index, started] : state.in_flight) {
                        suspects.tests.push_back(index);
                    }
                    if (!suspects.tests.empty()) {
                        suspicion_ = Suspicion{suspects.tests, end, {}};
                    }
                    if (suspects.tests.empty()) {
                        std::copy_if(order.tests.begin(), order.tests.end(),
                                     std::back_inserter(suspects.tests),
                                     [this](std::size_t i) { return !finished_[i]; });
                    }
                    std::sort(suspects.tests.begin(), suspects.tests.end());
                }
                state.in_flight.clear();
            } else if (order.one_at_a_time && suspicion_) {
                // The suspects ran alone: one that ended its child was found
                // and fails with its ending; if none did, none is cleared.
                release_suspects(state.done && !state.closed);
            }
            if (state.started == 0 && state.timed_out == std::nullopt) {
                // A child that cannot run even one test would be started for ever.
                throw IoError("the process running the tests ended before starting one (" +
                              std::string(end.signalled ? platform::ending_description(end.code)
                                                        : "status " + std::to_string(end.code)) +
                              ")");
            }
            // Those running beside the one that ended the child have no
            // result yet: they are still pending, and run again next.
            if (options_.fail_fast && !events_.state().success()) {
                return;
            }
        }
    }

  private:
    // A failed test with tries left runs again in a fresh child (the next
    // one): its failure, and any tries it failed before in that child, are
    // kept as failed tries. False when no try is left.
    bool retry_later(std::size_t index, TestResult& result, std::string& captured) {
        std::vector<FailedTry>& tries = failed_tries_[index];
        if (!is_failure(result.kind) ||
            tries.size() + result.failed_tries.size() >= retries_of(plan_.tests[index], options_)) {
            return false;
        }
        std::move(result.failed_tries.begin(), result.failed_tries.end(),
                  std::back_inserter(tries));
        tries.push_back(FailedTry{std::move(result.message), std::move(captured)});
        return true;
    }

    // The failed tries of earlier children come before those of the last.
    void add_earlier_tries(std::size_t index, TestResult& result) {
        std::vector<FailedTry> tries = std::exchange(failed_tries_[index], {});
        if (!tries.empty()) {
            std::move(result.failed_tries.begin(), result.failed_tries.end(),
                      std::back_inserter(tries));
            result.failed_tries = std::move(tries);
        }
    }

    void finish(std::size_t index, TestResult result, std::string captured = {}) {
        report(CompletedTest{plan_.tests[index], std::move(result), std::nullopt,
                             std::move(captured)});
    }

    // Reports a test's one result, with the tries it failed in earlier
    // children.
    void report(CompletedTest completed) {
        const std::size_t index = index_of_.at(completed.desc.name);
        add_earlier_tries(index, completed.result);
        forget(std::vector<std::size_t>{index});
        if (!announced_[index]) {
            announced_[index] = true;
            events_.test_started(completed.desc);
        }
        const TestPlacement placement = placement_of(index);
        events_.test_finished(completed, index, &placement);
        if (options_.fail_fast && is_failure(completed.result.kind)) {
            events_.stop_on_request(ended_by_fail_fast_reason(completed.desc.name));
        }
    }

    // Where a trace shows the test: in the process of the child that ran it,
    // from when this process heard of its start.
    [[nodiscard]] TestPlacement placement_of(std::size_t index) const {
        const auto at = started_at_.find(index);
        const Clock::time_point now = Clock::now();
        return TestPlacement{std::nullopt, at != started_at_.end() ? at->second : now, now,
                             platform::kept_thread_name(plan_.tests[index].name), child_id_};
    }

    // Marks `indices` as having their one result.
    void forget(const std::vector<std::size_t>& indices) {
        for (const std::size_t i : indices) {
            if (!finished_[i]) {
                finished_[i] = true;
                --unfinished_;
            }
        }
    }

    std::optional<Clock::time_point> next_deadline(const ChildRunState& state) const {
        std::optional<Clock::time_point> deadline;
        for (const auto& [index, started] : state.in_flight) {
            if (const auto limit = time_limit_of(plan_.tests[index], options_)) {
                const auto at = started + std::chrono::duration_cast<Clock::duration>(*limit);
                deadline = deadline ? std::min(*deadline, at) : at;
            }
        }
        return deadline;
    }

    // Stops the child at the first test past its limit; false when none is,
    // or when the child was asked for what the test wrote first (it is
    // stopped once that has come, or the wait for it is over).
    bool stop_overdue(platform::Child& child, ChildRunState& state) {
        const auto now = Clock::now();
        for (const auto& [index, started] : state.in_flight) {
            const auto limit = time_limit_of(plan_.tests[index], options_);
            if (limit && started + *limit <= now) {
                state.timed_out = index;
                state.limit = *limit;
                if (!options_.nocapture &&
                    platform::write_all(child.replies, std::string_view(&send_outputs, 1))) {
                    state.outputs_until = now + output_wait;
                    return false;
                }
                platform::kill_child(child);
                return true;
            }
        }
        return false;
    }

    // After a test passed its limit, only what it wrote counts: the rest of
    // the child's messages are read and let go (the tests beside it run
    // again). True once the child is stopped.
    bool take_output(platform::Child& child, ChildRunState& state, Decoder& in, char tag,
                     const std::string& name) {
        if (tag == static_cast<char>(Tag::output)) {
            std::string output;
            if (!in.text(output)) {
                platform::kill_child(child);
                return true;
            }
            if (name == plan_.tests[*state.timed_out].name) {
                state.timed_out_output = std::move(output);
            }
            return false;
        }
        if (tag == static_cast<char>(Tag::result)) {
            CompletedTest ignored{plan_.tests[*state.timed_out], {}, std::nullopt, {}};
            if (read_result(in, ignored)) {
                return false;
            }
        } else if (tag == static_cast<char>(Tag::closed)) {
            std::uint8_t found = 0;
            if (in.number(found)) {
                return false;
            }
        } else if (tag != static_cast<char>(Tag::output_end)) {
            return false;  // a start, a notice, the run's end: a tag and a name
        }
        platform::kill_child(child);
        return true;
    }

    // Relays one child's events until its channel closes, a message is cut
    // short or unknown (the child died mid-write), or a test outlives its
    // time limit. A failure with tries left (the child starts no test after
    // it) is kept as a failed try, and the test runs again in the next child.
    void relay(platform::Child& child, ChildRunState& state) {
        Decoder in(child.events);
        char tag = 0;
        std::string name;
        for (;;) {
            if (const auto deadline =
                    state.outputs_until ? state.outputs_until : next_deadline(state)) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                if (!platform::wait_readable(child.events,
                                             std::max(left, std::chrono::milliseconds(0)))) {
                    if (state.outputs_until && Clock::now() >= *state.outputs_until) {
                        platform::kill_child(child);
                        return;
                    }
                    if (!state.outputs_until && stop_overdue(child, state)) {
                        return;
                    }
                    continue;  // woke a little early
                }
            } else {
                // Not read blocking at once: an interruption is served
                // while waiting.
                (void)platform::wait_readable(child.events, std::nullopt);
            }
            if (!platform::read_exact(child.events, &tag, 1) || !in.text(name)) {
                if (state.outputs_until) {
                    platform::kill_child(child);
                }
                return;
            }
            if (state.outputs_until) {
                if (take_output(child, state, in, tag, name)) {
                    return;
                }
                continue;
            }
            if (tag == static_cast<char>(Tag::done)) {
                state.done = true;
                continue;
            }
            if (tag == static_cast<char>(Tag::closed)) {
                std::uint8_t found = 0;
                if (!in.number(found)) {
                    return;
                }
                state.closed = true;
                state.found = found != 0;
                continue;
            }
            const auto at = index_of_.find(name);
            if (at == index_of_.end()) {
                return;
            }
            const std::size_t index = at->second;
            const TestDescriptor& test = plan_.tests[index];
            if (tag == static_cast<char>(Tag::claimed)) {
                // In flight from now on; its start is reported when it comes.
                note_in_flight(state, index);
            } else if (tag == static_cast<char>(Tag::body_done)) {
                // It runs no more: no death after this is its doing. Should
                // its result not come, it is still pending and runs again.
                std::erase_if(state.in_flight,
                              [index](const auto& entry) { return entry.first == index; });
            } else if (tag == static_cast<char>(Tag::start)) {
                if (!announced_[index]) {
                    announced_[index] = true;
                    events_.test_started(test);
                }
                note_in_flight(state, index);
                if (options_.nocapture) {
                    before_reply_();
                    if (!platform::write_all(child.replies, std::string_view(&go_on, 1))) {
                        return;
                    }
                }
            } else if (tag == static_cast<char>(Tag::timeout)) {
                events_.timed_out(test);
            } else if (tag == static_cast<char>(Tag::result)) {
                CompletedTest completed{test, {}, std::nullopt, {}};
                if (!read_result(in, completed)) {
                    return;
                }
                std::erase_if(state.in_flight,
                              [index](const auto& entry) { return entry.first == index; });
                if (suspected(index) && !is_failure(completed.result.kind)) {
                    forget({index});
                    suspicion_->held.push_back(std::move(completed));
                } else if (!retry_later(index, completed.result, completed.captured)) {
                    const bool failed = is_failure(completed.result.kind);
                    report(std::move(completed));
                    if (options_.fail_fast && failed) {
                        state.stop = true;
                        return;
                    }
                }
            } else {
                return;
            }
        }
    }

    // A death that the several tests running in the child share, while they
    // run again one at a time: the results of those that pass wait here,
    // for a death none of them is found guilty of must not go unreported.
    struct Suspicion {
        std::vector<std::size_t> tests;
        platform::ChildEnd end;
        std::vector<CompletedTest> held;
    };

    [[nodiscard]] bool suspected(std::size_t index) const {
        return suspicion_ && std::find(suspicion_->tests.begin(), suspicion_->tests.end(), index) !=
                                 suspicion_->tests.end();
    }

    // Reports the passing suspects held back. `unexplained`: no suspect
    // ended its child when run alone, so each fails with the death it may
    // have caused (or, with tries left, passes as flaky with the death as
    // its failed try).
    void release_suspects(bool unexplained) {
        Suspicion suspicion = std::move(*suspicion_);
        suspicion_.reset();
        for (CompletedTest& completed : suspicion.held) {
            if (unexplained) {
                const std::size_t index = index_of_.at(completed.desc.name);
                std::string others;
                for (const std::size_t other : suspicion.tests) {
                    if (other != index) {
                        others += std::string(others.empty() ? "'" : ", '") +
                                  std::string(plan_.tests[other].name) + "'";
                    }
                }
                std::string note = death_beside_message(suspicion.end, others);
                std::vector<FailedTry>& tries = failed_tries_[index];
                if (tries.size() + completed.result.failed_tries.size() <
                    retries_of(completed.desc, options_)) {
                    tries.push_back(FailedTry{std::move(note), {}});
                } else {
                    completed.result.kind = ResultKind::failed_with_message;
                    completed.result.message = std::move(note);
                }
            }
            report(std::move(completed));
        }
    }

    // Counts `index` as running in this child, once, from when it was first told.
    void note_in_flight(ChildRunState& state, std::size_t index) {
        const auto running = [index](const auto& entry) { return entry.first == index; };
        if (std::none_of(state.in_flight.begin(), state.in_flight.end(), running)) {
            state.in_flight.emplace_back(index, Clock::now());
            started_at_[index] = state.in_flight.back().second;
            ++state.started;
        }
    }

    const TestPlan& plan_;
    const RunOptions& options_;
    RunRecorder& events_;
    std::span<const std::string> args_;
    const std::function<void()>& before_reply_;
    std::unordered_map<std::string_view, std::size_t> index_of_;
    std::vector<bool> announced_;
    std::vector<bool> finished_;                        // has its one result
    std::vector<std::vector<FailedTry>> failed_tries_;  // of tries in earlier children
    std::size_t unfinished_ = 0;
    std::unordered_map<std::size_t, Clock::time_point> started_at_;
    std::optional<Suspicion> suspicion_;
    std::intptr_t child_id_ = 0;

  public:
    // The process is ending under the run (an interruption): the child and
    // what its tests started, in a process group of their own that no
    // terminal signal reaches, end with it.
    void stop_child() {
        if (const std::intptr_t id = running_child_.load(); id != 0) {
            platform::kill_child(platform::Child{id, -1, -1});
        }
    }

  private:
    std::atomic<std::intptr_t> running_child_{0};
};

}  // namespace

ExecutionReport execute_isolated(const TestPlan& plan, const RunOptions& options,
                                 RunRecorder& events, std::span<const std::string> args,
                                 const std::function<void()>& before_reply,
                                 const ExecutionConfig& /*config*/) {
    const auto suite_start = Clock::now();
    const std::size_t concurrency = plan.thread_count == 0 ? 1 : plan.thread_count;
    events.run_started(
        RunStart{plan.tests.size(), plan.shuffle_seed, concurrency, plan.filtered_out, plan.shard});
    // Here only an interruption can end the process under the run.
    IsolatedRun run(plan, options, events, args, before_reply);
    // Its main thread waits on the children's channels, which also watch for
    // the ending: no wake word.
    std::optional<RunGuard> guard(std::in_place, events, options, suite_start, &events, nullptr,
                                  RunGuard::HandedBack{}, [&run](bool) { run.stop_child(); });
    run.run();
    guard.reset();
    events.run_finished(Clock::now() - suite_start);
    return {};
}

namespace {
// The child's answers to a parent about to stop it at a time limit: what
// each test in flight wrote so far, then the end of them. On a thread of
// its own, blocked until asked, as the tests may keep every other busy.
void answer_output_requests(int requests, int events) {
    std::thread([requests, events] {
        char request = 0;
        while (platform::read_exact(requests, &request, 1)) {
            if (request != send_outputs) {
                continue;
            }
            Encoder message;
            for (const auto& [name, output] : outputs_in_flight()) {
                message.tag(Tag::output);
                message.text(name);
                message.text(output);
            }
            message.tag(Tag::output_end);
            message.text("");
            const std::lock_guard lock(channel_mutex());
            if (!platform::write_all(events, message.bytes())) {
                return;
            }
        }
    }).detach();
}
}  // namespace

std::optional<ChildRun> join_parent(std::string_view channel, bool wait_for_replies) {
    std::optional<platform::ChildChannel> adopted = platform::adopt_child_channel(channel);
    if (!adopted) {
        return std::nullopt;
    }
    ChildRun run;
    if (!parse_child_value(adopted->rest, run)) {
        return std::nullopt;
    }
    if (!wait_for_replies) {
        answer_output_requests(adopted->replies, adopted->events);
    }
    auto to_parent = std::make_unique<ParentChannel>(std::move(*adopted), wait_for_replies);
    ParentChannel* const channel_end = to_parent.get();
    run.closed = [channel_end](bool found) { channel_end->send_closed(found); };
    run.tell_start = channel_end->teller(Tag::claimed);
    run.tell_body_done = channel_end->teller(Tag::body_done);
    run.to_parent = std::move(to_parent);
    return run;
}

}  // namespace test_runner
