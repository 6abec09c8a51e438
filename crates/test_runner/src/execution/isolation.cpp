#include "execution/isolation.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unordered_map>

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
enum class Tag : char { start = 'S', timeout = 'T', result = 'R' };

// A byte a child waits for after a test start, when it has to.
constexpr char go_on = 'g';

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
        send(message);
    }

  private:
    void send(const Encoder& message) {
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
    return true;
}

// What the child's death means for a test it had not reported: named
// after the test itself when it was the only one running.
std::string death_message(const platform::ChildEnd& end, bool alone) {
    if (alone) {
        return end.signalled ? crash_message(end.code) : exit_message(end.code);
    }
    return std::string("the process running the test ") +
           (end.signalled ? "crashed: signal " + platform::signal_description(end.code)
                          : "ended with status " + std::to_string(end.code));
}

struct ChildProgress {
    std::size_t started = 0;  // tests the child started
    bool stop = false;        // fail-fast saw a failure
};

// Relays one child's events until its channel closes; false when a message
// is cut short or unknown (the child died mid-write).
ChildProgress relay(platform::Child& child, const TestPlan& plan, const RunOptions& options,
                    RunRecorder& events, const std::function<void()>& before_reply,
                    const std::unordered_map<std::string_view, std::size_t>& index_of,
                    std::size_t& next,
                    std::unordered_map<std::size_t, Clock::time_point>& started) {
    ChildProgress progress;
    Decoder in(child.events);
    char tag = 0;
    std::string name;
    while (platform::read_exact(child.events, &tag, 1) && in.text(name)) {
        const auto found = index_of.find(name);
        if (found == index_of.end()) {
            break;
        }
        const TestDescriptor& test = plan.tests[found->second];
        if (tag == static_cast<char>(Tag::start)) {
            started[found->second] = Clock::now();
            events.test_started(test);
            next = std::max(next, found->second + 1);
            ++progress.started;
            if (options.nocapture) {
                before_reply();
                if (!platform::write_all(child.replies, std::string_view(&go_on, 1))) {
                    break;
                }
            }
        } else if (tag == static_cast<char>(Tag::timeout)) {
            events.timed_out(test);
        } else if (tag == static_cast<char>(Tag::result)) {
            CompletedTest completed{test, {}, std::nullopt, {}};
            if (!read_result(in, completed)) {
                break;
            }
            const TestPlacement placement{std::nullopt, started[found->second], Clock::now(),
                                          platform::kept_thread_name(test.name), child.id};
            events.test_finished(completed, &placement);
            if (options.fail_fast && is_failure(completed.result.kind)) {
                progress.stop = true;
            }
        } else {
            break;
        }
    }
    return progress;
}

std::string child_value(std::size_t from, const std::optional<std::uint64_t>& seed) {
    std::string value = "from=" + std::to_string(from);
    if (seed) {
        value += ";seed=" + std::to_string(*seed);
    }
    return value;
}

// "from=N" and an optional ";seed=S".
bool parse_child_value(std::string_view value, ChildRun& run) {
    const auto number = [](std::string_view text, auto& out) {
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc{} && ptr == text.data() + text.size();
    };
    constexpr std::string_view from_key = "from=";
    constexpr std::string_view seed_key = ";seed=";
    if (value.substr(0, from_key.size()) != from_key) {
        return false;
    }
    value.remove_prefix(from_key.size());
    const std::size_t seed_at = value.find(seed_key);
    if (!number(value.substr(0, seed_at), run.from)) {
        return false;
    }
    if (seed_at != std::string_view::npos) {
        std::uint64_t seed = 0;
        if (!number(value.substr(seed_at + seed_key.size()), seed)) {
            return false;
        }
        run.shuffle_seed = seed;
    }
    return true;
}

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
    std::optional<RunGuard> guard(std::in_place, events, options, suite_start, &events);

    std::unordered_map<std::string_view, std::size_t> index_of;
    for (std::size_t i = 0; i < plan.tests.size(); ++i) {
        index_of.emplace(plan.tests[i].name, i);
    }
    std::size_t next = 0;
    // When the parent heard of each test's start: a timeline's slices.
    std::unordered_map<std::size_t, Clock::time_point> started;
    while (next < plan.tests.size()) {
        std::optional<platform::Child> child = platform::start_child(
            args, isolated_child_variable, child_value(next, plan.shuffle_seed));
        if (!child) {
            throw IoError("could not start a process to run the tests in");
        }
        const ChildProgress progress =
            relay(*child, plan, options, events, before_reply, index_of, next, started);
        const platform::ChildEnd end = platform::wait_child(*child);
        const std::vector<TestDescriptor> unreported = events.state().in_flight;
        for (const TestDescriptor& test : unreported) {
            const TestPlacement placement{std::nullopt, started[index_of.at(test.name)],
                                          Clock::now(), platform::kept_thread_name(test.name),
                                          child->id};
            events.test_finished(CompletedTest{test,
                                               {ResultKind::failed_with_message,
                                                death_message(end, unreported.size() == 1)},
                                               std::nullopt,
                                               {}},
                                 &placement);
        }
        if (progress.started == 0) {
            // A child that cannot run even one test would be started for ever.
            throw IoError("the process running the tests ended before starting one (" +
                          death_message(end, false) + ")");
        }
        if (progress.stop || (options.fail_fast && !events.state().success())) {
            break;
        }
    }

    guard.reset();
    events.run_finished(Clock::now() - suite_start);
    return {};
}

std::optional<ChildRun> join_parent(std::string_view channel, bool wait_for_replies) {
    std::optional<platform::ChildChannel> adopted = platform::adopt_child_channel(channel);
    if (!adopted) {
        return std::nullopt;
    }
    ChildRun run;
    if (!parse_child_value(adopted->rest, run)) {
        return std::nullopt;
    }
    run.to_parent = std::make_unique<ParentChannel>(std::move(*adopted), wait_for_replies);
    return run;
}

}  // namespace test_runner
