// The fixture's table run with a reporter of the executable's own, as a user
// would add one: it writes every event it receives to the file named by
// EVENT_LOG, and must leave everything the runner prints unchanged. Each
// line is flushed at once: a failed run ends the process without unwinding
// main, so the stream is never destroyed.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

#include "test_runner/test_runner.hpp"

std::span<const test_runner::TestDescriptor> runner_fixture_table();

namespace {

const char* kind_name(test_runner::ResultKind kind) {
    switch (kind) {
        case test_runner::ResultKind::ok:
            return "ok";
        case test_runner::ResultKind::failed:
            return "failed";
        case test_runner::ResultKind::failed_with_message:
            return "failed_with_message";
        case test_runner::ResultKind::ignored:
            return "ignored";
        case test_runner::ResultKind::time_limit_exceeded:
            return "time_limit_exceeded";
        case test_runner::ResultKind::bench:
            return "bench";
    }
    return "?";
}

class EventLog final : public test_runner::Reporter {
  public:
    // Opened at the first event, not here: an isolated run starts this
    // executable again for its child processes, which must not empty it.
    explicit EventLog(const char* path) : path_(path != nullptr ? path : "/dev/null") {}

    void on_run_start(const test_runner::RunStart& start) override {
        // A reporter whose service is down, for the runner's handling of it.
        if (std::getenv("EVENT_LOG_UNREACHABLE") != nullptr) {
            throw std::runtime_error("the event log is unreachable");
        }
        out() << "run_start " << start.test_count << " filtered_out " << start.filtered_out;
        // The engine's premature-exit file exists while the run goes on.
        if (const char* marker = std::getenv("TEST_PREMATURE_EXIT_FILE")) {
            out() << " premature_exit_file "
                  << (std::filesystem::exists(marker) ? "present" : "absent");
        }
        out() << std::endl;
    }
    void on_test_start(const test_runner::TestDescriptor& test) override {
        out() << "test_start " << test.name << std::endl;
    }
    void on_timeout(const test_runner::TestDescriptor& test) override {
        out() << "timeout " << test.name << std::endl;
    }
    void on_test_placement(const test_runner::TestDescriptor& test,
                           const test_runner::TestPlacement& /*placement*/) override {
        // A test declared ignored never ran, though an isolated run tells
        // where its child skipped it.
        if (!test.ignore) {
            out() << "placement " << test.name << std::endl;
        }
    }
    void on_result(const test_runner::CompletedTest& test,
                   const test_runner::RunState& state) override {
        out() << "result " << test.desc.name << " " << kind_name(test.result.kind) << " in_flight "
              << state.in_flight.size() << std::endl;
    }
    void on_run_finish(const test_runner::RunState& state) override {
        out() << "run_finish passed " << state.passed << " failed " << state.failed << " ignored "
              << state.ignored << " in_flight " << state.in_flight.size() << " successes "
              << state.successes.size() << std::endl;
    }
    void on_listing(const test_runner::Listing& listing) override {
        out() << "listing " << listing.tests.size() << std::endl;
    }

  private:
    std::ofstream& out() {
        if (!out_.is_open()) {
            // Binary: the log holds the same bytes on every system.
            out_.open(path_, std::ios::binary);
        }
        return out_;
    }

    std::string path_;
    std::ofstream out_;
};

}  // namespace

int main(int argc, char** argv) {
    EventLog log(std::getenv("EVENT_LOG"));
    return test_runner::test_main_static(argc, argv, runner_fixture_table(), log);
}
