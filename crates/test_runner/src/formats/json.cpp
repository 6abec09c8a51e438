/*
 * Turns each event of a run into one JSON object on a line of its own. The handlers build the
 * complete line as a string, closing brace and newline included, and pass it to write_line. The
 * listing is the exception, as another function writes it straight to the sink. No state is
 * carried from one event to the next, so the stream has the order in which the handlers are
 * called.
 */
#include "formats/json.hpp"

#include <string>

#include "formats/listing.hpp"
#include "text/json.hpp"

namespace test_runner {

namespace {

// Begins with a comma, so it can only follow another member of the object. The duration becomes
// fractional seconds: 1500 ms is passed on as 1.5.
std::string seconds_member(std::chrono::nanoseconds duration) {
    return ", \"exec_time\": " + json_seconds(std::chrono::duration<double>(duration).count());
}

// `event` goes in without escaping and must be a plain word, while the name may hold quotes or
// backslashes and is escaped.
std::string test_event(std::string_view event, std::string_view name) {
    return "{ \"type\": \"test\", \"event\": \"" + std::string(event) +
           "\", \"name\": " + json_string(name) + " }\n";
}

// A benchmark's median and deviation in whole nanoseconds per iteration,
// its throughput in MiB (2^20 bytes) per second.
std::string bench_line(const CompletedTest& test) {
    const BenchMeasurement measured = test.result.bench.value_or(BenchMeasurement{});
    std::string line = "{ \"type\": \"bench\", \"name\": " + json_string(test.desc.name) +
                       ", \"median\": " + std::to_string(measured.median.count()) +
                       ", \"deviation\": " + std::to_string(measured.deviation.count());
    if (measured.mib_per_second) {
        line += ", \"mib_per_second\": " + json_seconds(*measured.mib_per_second);
    }
    line += " }\n";
    return line;
}

}  // namespace

// Flushing after each line lets a program reading the stream follow the run as it happens.
void JsonReporter::write_line(const std::string& line) {
    out_.write(line);
    out_.flush();
}

void JsonReporter::on_run_start(const RunStart& start) {
    std::string line = "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": " +
                       std::to_string(start.test_count);
    if (start.shuffle_seed) {
        line += ", \"shuffle_seed\": " + std::to_string(*start.shuffle_seed);
    }
    line += " }\n";
    write_line(line);
}

void JsonReporter::on_test_start(const TestDescriptor& test) {
    write_line(test_event("started", test.name));
}

void JsonReporter::on_timeout(const TestDescriptor& test) {
    write_line(test_event("timeout", test.name));
}

void JsonReporter::on_result(const CompletedTest& test, const RunState& /*state*/) {
    const ResultKind kind = test.result.kind;
    // A benchmark has its own object type and leaves here, so its line carries no exec_time,
    // stdout or tries.
    if (kind == ResultKind::bench) {
        write_line(bench_line(test));
        return;
    }
    // Every kind left besides ok and ignored is "failed", a time limit included. The members added
    // below tell them apart.
    const char* event = kind == ResultKind::ok        ? "ok"
                        : kind == ResultKind::ignored ? "ignored"
                                                      : "failed";
    std::string line = "{ \"type\": \"test\", \"name\": " + json_string(test.desc.name) +
                       ", \"event\": \"" + event + "\"";
    if (test.exec_time) {
        line += seconds_member(*test.exec_time);
    }
    // Output of a passed test is written only when asked for. For any other kind it is written
    // whenever there is some.
    if (!test.captured.empty() && (kind != ResultKind::ok || show_output_)) {
        line += ", \"stdout\": " + json_string(test.captured);
    }
    // A plain failure gets neither a message nor a reason, and an ignored test gets a message only
    // when it has a reason.
    if (kind == ResultKind::failed_with_message) {
        line += ", \"message\": " + json_string(test.result.message);
    } else if (kind == ResultKind::time_limit_exceeded) {
        line += ", \"reason\": \"time limit exceeded\"";
    } else if (kind == ResultKind::ignored && ignore_reason(test)) {
        line += ", \"message\": " + json_string(*ignore_reason(test));
    }
    // These members are left out for a test that ran once. One failed try followed by a pass gives
    // "tries": 2 and "flaky": true.
    if (!test.result.failed_tries.empty()) {
        line += ", \"tries\": " + std::to_string(test.result.failed_tries.size() + 1);
        line += kind == ResultKind::ok ? ", \"flaky\": true" : ", \"flaky\": false";
    }
    line += " }\n";
    write_line(line);
}

void JsonReporter::on_run_finish(const RunState& state) {
    const bool success = state.success();
    std::string line = "{ \"type\": \"suite\", \"event\": \"";
    line += success ? "ok" : "failed";
    line += "\", \"passed\": " + std::to_string(state.passed);
    line += ", \"failed\": " + std::to_string(state.failed);
    line += ", \"ignored\": " + std::to_string(state.ignored);
    line += ", \"measured\": " + std::to_string(state.measured);
    line += ", \"filtered_out\": " + std::to_string(state.filtered_out);
    line += seconds_member(state.exec_time);
    line += " }\n";
    write_line(line);
}

void JsonReporter::on_listing(const Listing& listing) {
    // Does not pass through write_line, so it has to flush for itself.
    write_json_listing(out_, listing);
    out_.flush();
}

}  // namespace test_runner
