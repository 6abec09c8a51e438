// The environment protocol of distributed test engines, from outside: a
// JUnit file beside the console report, shards, the status and
// premature-exit files, the engine's filter.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "json_report_tools.hpp"
#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/table.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::TempDir;
using test_support::with_env;
using Env = std::map<std::string, std::optional<std::string>>;

const std::string fixture = RUNNER_FIXTURE_PATH;
const std::string reporting_fixture = REPORTING_FIXTURE_PATH;

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The console report stays byte for byte what it is without the variable,
// and the file holds what `--format junit` prints; no temporary file stays
// behind, and an older report is replaced.
void junit_file_beside_the_console_report() {
    struct Case {
        const std::string* executable;
        std::string_view console_golden;
        std::string_view junit_golden;
        int status;
    };
    const Case cases[] = {
        {&fixture, "console_fixture_pretty.txt", "junit_fixture.txt", 101},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string report = dir.path() + "/report.xml";
        test_support::write_file(report, "an older report");
        const ProcessResult result = run_process(*c.executable, {"--test-threads", "1"},
                                                 with_env({{"XML_OUTPUT_FILE", report}}));
        test_support::check_golden(c.console_golden, test_support::normalize_durations(result.out));
        assert_eq(result.err, std::string());
        assert_eq(result.status, c.status);
        const std::string xml = test_support::read_file(report);
        test_support::check_golden(c.junit_golden, test_support::normalize_durations(xml));
        report_tools::xmllint(c.junit_golden, xml);
        assert_eq(files_in(dir.path()), std::vector<std::string>{"report.xml"});
    }
}

struct JsonRun {
    std::vector<std::string> started;  // test names in start order
    std::string suite_line;            // the closing suite event
    int status = 0;
};

// Runs the fixture's full selection (the minute-long test skipped) as a JSON
// stream with one thread.
JsonRun run_selection(Env env) {
    env["TEST_ALLOW_UNSTABLE"] = "1";
    const ProcessResult result =
        run_process(fixture,
                    {"--include-ignored", "--skip", "over_a_minute", "--test-threads", "1", "-U",
                     "unstable-options", "--format", "json"},
                    with_env(std::move(env)));
    assert_eq(result.err, std::string());
    JsonRun run;
    run.status = result.status;
    const std::string started = "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"";
    std::size_t at = 0;
    while (at < result.out.size()) {
        const std::size_t end = result.out.find('\n', at);
        const std::string line = result.out.substr(at, end - at);
        if (line.starts_with(started)) {
            run.started.push_back(line.substr(started.size(), line.size() - started.size() - 3));
        } else if (line.find("\"filtered_out\"") != std::string::npos) {
            run.suite_line = line;
        }
        at = end + 1;
    }
    return run;
}

std::string filtered_out_of(const std::string& suite_line) {
    const std::string key = "\"filtered_out\": ";
    const std::size_t at = suite_line.find(key) + key.size();
    return suite_line.substr(at, suite_line.find(',', at) - at);
}

// Test i of the selection runs in shard i mod TOTAL: the shards are
// disjoint, together they run the whole selection, each counts the others'
// tests as filtered out, and each touches the status file.
void shards_split_the_selection() {
    const JsonRun whole = run_selection({});
    assert_eq(whole.started.size(), std::size_t{13});
    for (const std::size_t total : {std::size_t{2}, std::size_t{3}}) {
        std::multiset<std::string> all;
        for (std::size_t index = 0; index < total; ++index) {
            const TempDir dir;
            const std::string status_file = dir.path() + "/shard-status";
            const JsonRun shard = run_selection({{"TEST_TOTAL_SHARDS", std::to_string(total)},
                                                 {"TEST_SHARD_INDEX", std::to_string(index)},
                                                 {"TEST_SHARD_STATUS_FILE", status_file}});
            std::vector<std::string> expected;
            for (std::size_t i = index; i < whole.started.size(); i += total) {
                expected.push_back(whole.started[i]);
            }
            const std::string label = std::to_string(index) + "/" + std::to_string(total) + ": ";
            assert_eq(label + join_lines(shard.started), label + join_lines(expected));
            assert_eq(label + filtered_out_of(shard.suite_line),
                      label + std::to_string(1 + whole.started.size() - expected.size()));
            assert_true(std::filesystem::exists(status_file), "status file touched");
            all.insert(shard.started.begin(), shard.started.end());
        }
        // Every test ran exactly once over the shards.
        assert_eq(std::vector<std::string>(all.begin(), all.end()), [&] {
            std::vector<std::string> sorted = whole.started;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }());
    }
}

void bad_shard_values_stop_the_run() {
    struct Case {
        std::optional<std::string> total;
        std::optional<std::string> index;
        std::string message;
    };
    const Case cases[] = {
        {"2", "2", "TEST_SHARD_INDEX must be less than TEST_TOTAL_SHARDS (was 2 of 2)"},
        {"0", "0", "TEST_TOTAL_SHARDS must not be 0"},
        {"x", "0", "TEST_TOTAL_SHARDS must be a number (was `x`: invalid digit found in string)"},
        {"3", " 1", "TEST_SHARD_INDEX must be a number (was ` 1`: invalid digit found in string)"},
        {std::nullopt, "1", "TEST_SHARD_INDEX is set without TEST_TOTAL_SHARDS"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string status_file = dir.path() + "/shard-status";
        const ProcessResult result =
            run_process(fixture, {"--include-ignored", "--skip", "over_a_minute"},
                        with_env({{"TEST_TOTAL_SHARDS", c.total},
                                  {"TEST_SHARD_INDEX", c.index},
                                  {"TEST_SHARD_STATUS_FILE", status_file}}));
        assert_eq(result.err, "error: " + c.message + "\n");
        assert_eq(result.out, std::string());
        assert_eq(result.status, 101);
        assert_true(!std::filesystem::exists(status_file), "no status file for a bad shard");
    }
}

// The premature-exit file exists while the run goes on (the executable's
// own reporter looks for it at run start) and is gone after a normal end,
// a failing run's included.
void premature_exit_file_marks_the_run() {
    const TempDir dir;
    const std::string marker = dir.path() + "/premature-exit";
    const std::string events = dir.path() + "/events";
    const ProcessResult result =
        run_process(reporting_fixture, {"--skip", "slow::"},
                    with_env({{"TEST_PREMATURE_EXIT_FILE", marker}, {"EVENT_LOG", events}}));
    assert_eq(result.status, 101);
    const std::string log = test_support::read_file(events);
    assert_eq(log.substr(0, log.find('\n')),
              std::string("run_start 12 filtered_out 2 premature_exit_file present"));
    assert_true(!std::filesystem::exists(marker), "removed at the end");
    // A test engine's file that cannot be made stops the run, saying which.
    const std::string nowhere = dir.path() + "/missing/premature-exit";
    const ProcessResult refused =
        run_process(fixture, {}, with_env({{"TEST_PREMATURE_EXIT_FILE", nowhere}}));
    assert_eq(refused.err, "error: cannot create the premature exit file `" + nowhere +
                               "`: No such file or directory\n");
    assert_eq(refused.status, 101);
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(junit_file_beside_the_console_report),
    TEST_RUNNER_UNIT_TEST(shards_split_the_selection),
    TEST_RUNNER_UNIT_TEST(bad_shard_values_stop_the_run),
    TEST_RUNNER_UNIT_TEST(premature_exit_file_marks_the_run),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
