#include "formats/json.hpp"

#include <string>

#include "text/json.hpp"

namespace test_runner {

namespace {

std::string seconds_member(std::chrono::nanoseconds duration) {
    return ", \"exec_time\": " + json_seconds(std::chrono::duration<double>(duration).count());
}

std::string test_event(std::string_view event, std::string_view name) {
    return "{ \"type\": \"test\", \"event\": \"" + std::string(event) +
           "\", \"name\": " + json_string(name) + " }\n";
}

}  // namespace

void JsonFormatter::write_line(const std::string& line) {
    out_.write(line);
    out_.flush();
}

void JsonFormatter::on_run_start(std::size_t test_count,
                                 std::optional<std::uint64_t> shuffle_seed) {
    std::string line = "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": " +
                       std::to_string(test_count);
    if (shuffle_seed) {
        line += ", \"shuffle_seed\": " + std::to_string(*shuffle_seed);
    }
    line += " }\n";
    write_line(line);
}

void JsonFormatter::on_test_start(const TestDescriptor& test) {
    write_line(test_event("started", test.name));
}

void JsonFormatter::on_timeout(const TestDescriptor& test) {
    write_line(test_event("timeout", test.name));
}

void JsonFormatter::on_result(const CompletedTest& test, const RunState& /*state*/) {
    const ResultKind kind = test.result.kind;
    const char* event = kind == ResultKind::ok        ? "ok"
                        : kind == ResultKind::ignored ? "ignored"
                                                      : "failed";
    std::string line = "{ \"type\": \"test\", \"name\": " + json_string(test.desc.name) +
                       ", \"event\": \"" + event + "\"";
    if (test.exec_time) {
        line += seconds_member(*test.exec_time);
    }
    if (!test.captured.empty() && (kind != ResultKind::ok || show_output_)) {
        line += ", \"stdout\": " + json_string(test.captured);
    }
    if (kind == ResultKind::failed_with_message) {
        line += ", \"message\": " + json_string(test.result.message);
    } else if (kind == ResultKind::time_limit_exceeded) {
        line += ", \"reason\": \"time limit exceeded\"";
    } else if (kind == ResultKind::ignored && test.desc.ignore_message) {
        line += ", \"message\": " + json_string(*test.desc.ignore_message);
    }
    line += " }\n";
    write_line(line);
}

bool JsonFormatter::on_run_finish(const RunState& state) {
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
    return success;
}

}  // namespace test_runner
