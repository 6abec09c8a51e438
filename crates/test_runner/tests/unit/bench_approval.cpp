// Benchmarks as a user sees them: the benchmark fixture (two benchmarks and
// a test) run with and without --bench in every format, whole outputs
// compared with expected texts. Measured figures vary from run to run, so
// they are checked for their form and then replaced by placeholders.

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_report_tools.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;

const std::string fixture = BENCH_FIXTURE_PATH;

// Replaces the figures of every measurement (after durations) with
// placeholders; each pattern requires the form the reports promise:
// grouped whole numbers on the console and in the log, plain integers and a
// decimal throughput in JSON.
std::string normalize(std::string_view text) {
    std::string out = test_support::normalize_durations(text);
    const std::string grouped = "[1-9][0-9]{0,2}(,[0-9]{3})*|0";
    out = std::regex_replace(out,
                             std::regex("(" + grouped + ") ns/iter \\(\\+/- (" + grouped + ")\\)"),
                             "N ns/iter (+/- D)");
    out = std::regex_replace(out, std::regex(", (" + grouped + ") MB/s"), ", M MB/s");
    out = std::regex_replace(out, std::regex(R"("median": [1-9][0-9]*, "deviation": [0-9]+)"),
                             "\"median\": N, \"deviation\": D");
    out = std::regex_replace(out, std::regex(R"("mib_per_second": [0-9]+(\.[0-9]+)?)"),
                             "\"mib_per_second\": M");
    return out;
}

test_support::ProcessResult run(const std::vector<std::string>& args,
                                std::map<std::string, std::optional<std::string>> env = {}) {
    return test_support::run_process(fixture, args, test_support::with_env(env));
}

// Checks a run against the expected text `golden`, figures normalised, and
// returns the raw output.
std::string check(std::string_view golden, const std::vector<std::string>& args,
                  std::map<std::string, std::optional<std::string>> env = {}) {
    const auto result = run(args, std::move(env));
    test_support::check_golden(golden, normalize(result.out));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 0);
    return result.out;
}

// `--bench --test-threads 1` and the unstable switch, then `extra`.
std::vector<std::string> with_unstable(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--bench", "--test-threads", "1", "-U", "unstable-options"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// The console forms: one line per benchmark with its measurements, the test
// ignored, both benchmarks counted as measured. Several threads asked for
// still measure one at a time: results come in start order, the ignored test
// between the benchmarks.
TEST_RUNNER_TEST(bench_measures_benchmarks_and_ignores_tests) {
    check("bench_pretty.txt", {"--bench", "--test-threads", "2"});
    check("bench_terse.txt", {"--bench", "-q"});
}

// With --test as well, the test runs too.
TEST_RUNNER_TEST(bench_with_test_runs_both) {
    check("bench_with_test.txt", {"--bench", "--test", "--test-threads", "1"});
}

// A normal run calls each benchmark once, as a test: each prints that its
// work ran once, and nothing is measured.
TEST_RUNNER_TEST(normal_run_runs_each_benchmark_once_as_a_test) {
    check("bench_normal_run.txt", {"--test-threads", "1", "--show-output"});
    check("bench_test_only.txt", {"--test", "--test-threads", "1"});
}

TEST_RUNNER_TEST(json_bench_events) {
    const std::string stream = check("bench_json.txt", with_unstable({"--format", "json"}),
                                     {{"TEST_ALLOW_UNSTABLE", "1"}});
    report_tools::check_json_lines("bench_json", stream);
    // The numbers read back as numbers; throughput only where bytes were set.
    const std::string medians =
        report_tools::jq("bench_medians", stream,
                         {"-r",
                          "select(.type == \"bench\") | [.name, (.median > 0), (.deviation >= 0), "
                          "(.mib_per_second | type)] | @tsv"});
    assert_eq(medians, std::string("checksum_of_4_kib\ttrue\ttrue\tnumber\n"
                                   "sum_of_squares\ttrue\ttrue\tnull\n"));
}

// A case per benchmark, its time the summed sample time; the ignored test
// gets none.
TEST_RUNNER_TEST(junit_benchmark_cases) {
    const std::string report = check("bench_junit.txt", with_unstable({"--format", "junit"}),
                                     {{"TEST_ALLOW_UNSTABLE", "1"}});
    report_tools::check_junit_schema("bench_junit", report);
    const std::string total = report_tools::xmllint(
        "bench_junit", report, {"--xpath", "string(//testcase[@name='sum_of_squares']/@time > 0)"});
    assert_eq(total, std::string("true\n"));
}

// The log file holds the measurements in place of a result word.
TEST_RUNNER_TEST(log_file_carries_measurements) {
    const test_support::TempDir dir;
    const std::string log = dir.path() + "/bench.log";
    const auto result = run({"--bench", "--logfile", log});
    assert_eq(result.status, 0);
    assert_eq(normalize(test_support::read_file(log)),
              std::string("N ns/iter (+/- D), M MB/s checksum_of_4_kib\n"
                          "ignored squares_add_up\n"
                          "N ns/iter (+/- D) sum_of_squares\n"));
}

// Listed as benchmarks only when they are to be measured; otherwise they
// are plain tests, in the listing as in a run.
TEST_RUNNER_TEST(listing_shows_benchmarks_under_bench) {
    check("bench_list.txt", {"--bench", "--list"});
    check("bench_list_plain.txt", {"--list"});
    check("bench_list_json.txt", with_unstable({"--list", "--format", "json"}),
          {{"TEST_ALLOW_UNSTABLE", "1"}});
}

// Filtering out the benchmarks leaves nothing measured.
TEST_RUNNER_TEST(bench_without_benchmarks_measures_nothing) {
    const auto result = run({"--bench", "--exact", "squares_add_up"});
    assert_true(result.out.find("0 passed; 0 failed; 1 ignored; 0 measured; 2 filtered out") !=
                    std::string::npos,
                "summary counts");
    assert_eq(result.status, 0);
}
