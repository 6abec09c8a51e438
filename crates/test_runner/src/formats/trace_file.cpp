/*
 * Records the run as trace-event JSON while passing each event to an inner reporter. on_test_start
 * keeps a fallback start time, and on_test_placement keeps the measured times and lane; record()
 * uses them up when the result arrives and appends a slice to events_. lane_for remembers which
 * lanes each process has used, so write() can name them. write() then adds the phases, wraps the
 * gathered text and commits it once, whether reached from a normal finish or a failed report.
 */
#include "formats/trace_file.hpp"

#include <utility>

#include "text/json.hpp"

namespace test_runner {

namespace {

// The main thread's lane; worker slot N is lane N + 1.
constexpr std::size_t main_lane = 0;

// Microseconds, the format's unit, to the nanosecond.
std::string microseconds(std::chrono::nanoseconds time) {
    // A negative span is written as zero. The remainder is padded to three digits to keep its
    // place value: 1234567 ns gives "1234.567" and 1005 ns gives "1.005".
    const std::int64_t ns = time.count() < 0 ? 0 : time.count();
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ns % 1000));
    return std::to_string(ns / 1000) + fraction;
}

std::string_view result_word(ResultKind kind) {
    switch (kind) {
        case ResultKind::ok:
            return "ok";
        case ResultKind::failed:
        case ResultKind::failed_with_message:
            return "failed";
        case ResultKind::ignored:
            return "ignored";
        case ResultKind::time_limit_exceeded:
            return "time limit exceeded";
        case ResultKind::bench:
            return "bench";
    }
    return "failed";
}

}  // namespace

TraceFileReporter::TraceFileReporter(std::string path, Reporter& inner, Clock::time_point origin,
                                     std::vector<TracePhase> phases, std::int64_t own_process)
    : file_(std::move(path), "the trace"),
      inner_(inner),
      origin_(origin),
      phases_(std::move(phases)),
      own_process_(own_process) {}

void TraceFileReporter::on_run_start(const RunStart& start) {
    // Taken before the inner reporter runs, so its opening work falls inside the "tests" phase.
    run_started_ = Clock::now();
    inner_.on_run_start(start);
}

void TraceFileReporter::on_test_start(const TestDescriptor& test) {
    // A test that starts again replaces its earlier time, so a fallback slice covers the latest
    // start only.
    started_.insert_or_assign(test.name, Clock::now());
    inner_.on_test_start(test);
}

void TraceFileReporter::on_timeout(const TestDescriptor& test) {
    inner_.on_timeout(test);
    // An instant mark on the main lane, because this event does not say which lane the test is on.
    events_ += R"({"ph":"i","s":"t","cat":"notice","pid":)" + std::to_string(own_process_) +
               R"(,"tid":0,"ts":)" + microseconds(Clock::now() - origin_) + R"(,"name":)" +
               json_string(std::string(test.name) + " has been running for over 60 seconds") +
               "},\n";
}

void TraceFileReporter::on_test_placement(const TestDescriptor& test,
                                          const TestPlacement& placement) {
    inner_.on_test_placement(test, placement);
    // There is room for one placement, and a second one replaces it. It is therefore expected
    // right before the result it belongs to, and the name is kept to check that.
    placement_ = placement;
    placed_name_ = test.name;
}

void TraceFileReporter::on_result(const CompletedTest& test, const RunState& state) {
    try {
        inner_.on_result(test, state);
    } catch (...) {
        // A result that no report could take still belongs in the trace.
        record(test);
        throw;
    }
    record(test);
}

void TraceFileReporter::record(const CompletedTest& test) {
    const auto now = Clock::now();
    std::optional<TestPlacement> placement;
    // A placement left by another test is not used. A matching one is moved out, so it serves a
    // single result.
    if (placement_ && placed_name_ == test.desc.name) {
        placement = std::exchange(placement_, std::nullopt);
    }
    // With neither a placement nor a recorded start, the slice begins and ends now and has no
    // length.
    Clock::time_point from = now;
    if (const auto it = started_.find(test.desc.name); it != started_.end()) {
        from = it->second;
        // Erased even if a placement overrides the time below, so the map holds only tests still
        // in flight.
        started_.erase(it);
    }
    std::string args = R"("result":")" + std::string(result_word(test.result.kind)) + '"';
    if (test.result.kind == ResultKind::failed_with_message) {
        args += R"(,"message":)" + json_string(test.result.message);
    }
    if (test.result.kind == ResultKind::ignored) {
        // Never ran: a mark on the main lane where it was passed over.
        slice(test.desc.name, "test", own_process_, main_lane, now, now, args);
        return;
    }
    std::int64_t process = own_process_;
    // Stays empty without a placement, which makes lane_for choose an idle lane.
    std::optional<std::size_t> lane;
    Clock::time_point to = now;
    if (placement) {
        from = placement->started;
        to = placement->finished;
        lane = placement->lane;
        // A placement without a process means the test ran in this one.
        process = placement->process.value_or(own_process_);
        args += R"(,"thread_name":)" + json_string(placement->thread_name);
    }
    slice(test.desc.name, "test", process, lane_for(process, lane, from, to) + 1, from, to, args);
}

void TraceFileReporter::on_run_finish(const RunState& state) {
    // Read before the inner reporter closes, so the time its reports take lands in "reporting" and
    // not in "tests".
    const auto tests_end = Clock::now();
    try {
        inner_.on_run_finish(state);
    } catch (...) {
        // The report's failure is the one the run stops with.
        close_standing(state);
        throw;
    }
    write(tests_end, Clock::now());
}

void TraceFileReporter::close_standing(const RunState& /*state*/) noexcept {
    // An exception leaving a noexcept function would end the program, so failures stop here.
    try {
        // One instant serves as both ends, which gives the "reporting" slice zero length.
        const auto now = Clock::now();
        write(now, now);
    } catch (...) {
    }
}

void TraceFileReporter::write(Clock::time_point tests_end, Clock::time_point reported) {
    // A second call, such as close_standing after a completed finish, does nothing.
    if (file_.committed()) {
        return;
    }
    for (const TracePhase& phase : phases_) {
        slice(phase.name, "phase", own_process_, main_lane, phase.from, phase.to, {});
    }
    // Unset if the run stopped before it started; the trace then has no "tests" slice.
    if (run_started_) {
        slice("tests", "phase", own_process_, main_lane, *run_started_, tests_end, {});
    }
    slice("reporting", "phase", own_process_, main_lane, tests_end, reported, {});

    // Names for the processes and lanes, so a viewer labels them.
    std::string text = "{\"traceEvents\":[\n";
    const auto metadata = [&](std::int64_t process, std::size_t thread, std::string_view what,
                              const std::string& name) {
        text += R"({"ph":"M","pid":)" + std::to_string(process) + R"(,"tid":)" +
                std::to_string(thread) + R"(,"name":")" + std::string(what) +
                R"(","args":{"name":)" + json_string(name) + "}},\n";
    };
    metadata(own_process_, main_lane, "process_name", "test run");
    metadata(own_process_, main_lane, "thread_name", "main");
    for (const auto& [process, lanes] : lanes_) {
        if (process != own_process_) {
            metadata(process, main_lane, "process_name",
                     "isolated tests, process " + std::to_string(process));
        }
        // The list may include lanes that were only skipped over: a first slice on lane 2 makes
        // three entries, and all three are named.
        for (std::size_t lane = 0; lane < lanes.free_from.size(); ++lane) {
            metadata(process, lane + 1, "thread_name", "worker " + std::to_string(lane + 1));
        }
    }
    // The phase slices above also went into events_, so it can be copied only now.
    text += events_;
    // Every event above ends in ",\n"; the last one closes the list.
    text += R"({"ph":"M","pid":)" + std::to_string(own_process_) +
            R"(,"tid":0,"name":"process_sort_index","args":{"sort_index":0}}],)" +
            "\n\"displayTimeUnit\":\"ms\"}\n";
    events_ = std::string();
    file_.commit(text);
}

void TraceFileReporter::on_listing(const Listing& listing) {
    inner_.on_listing(listing);
}

void TraceFileReporter::slice(std::string_view name, std::string_view category,
                              std::int64_t process, std::size_t thread, Clock::time_point from,
                              Clock::time_point to, const std::string& args) {
    // args holds bare members without braces, so an empty string gives an empty object. Times are
    // offsets from origin_, as steady clock values mean nothing by themselves.
    events_ += R"({"ph":"X","cat":")" + std::string(category) + R"(","pid":)" +
               std::to_string(process) + R"(,"tid":)" + std::to_string(thread) + R"(,"ts":)" +
               microseconds(from - origin_) + R"(,"dur":)" + microseconds(to - from) +
               R"(,"name":)" + json_string(name) + R"(,"args":{)" + args + "}},\n";
}

std::size_t TraceFileReporter::lane_for(std::int64_t process, std::optional<std::size_t> lane,
                                        Clock::time_point from, Clock::time_point to) {
    // The first slice of a process creates its entry here, which is also how write() learns of
    // that process.
    std::vector<Clock::time_point>& free_from = lanes_[process].free_from;
    if (!lane) {
        std::size_t idle = 0;
        // With lanes free from 5 ms and 2 ms, a slice starting at 3 ms takes lane 1. One starting
        // at 1 ms fits neither and gets the new lane 2.
        while (idle < free_from.size() && free_from[idle] > from) {
            ++idle;
        }
        lane = idle;
    }
    if (*lane >= free_from.size()) {
        // New lanes count as free since the earliest possible time, so any slice fits on them.
        free_from.resize(*lane + 1, Clock::time_point::min());
    }
    // Keeps the later end, so a slice recorded out of order cannot make a lane look free too
    // early.
    free_from[*lane] = std::max(free_from[*lane], to);
    return *lane;
}

}  // namespace test_runner
