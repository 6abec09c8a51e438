// The environment protocol of distributed test engines as shopify_sync_tests
// meets it: a JUnit file beside the console report, a report path that
// cannot be written, a sharded listing and the engine's filter.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::TempDir;
using test_support::with_env;

const std::string shopify = SHOPIFY_SYNC_TESTS_PATH;

// The console report stays byte for byte what it is without the variable,
// and the file holds what `--format junit` prints; no temporary file stays
// behind, and an older report is replaced.
TEST_RUNNER_TEST(junit_file_beside_the_console_report) {
    const TempDir dir;
    const std::string report = dir.path() + "/report.xml";
    test_support::write_file(report, "an older report");
    const ProcessResult result =
        run_process(shopify, {"--test-threads", "1"}, with_env({{"XML_OUTPUT_FILE", report}}));
    test_support::check_golden("console_shopify_pretty.txt",
                               test_support::normalize_durations(result.out));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 0);
    const std::string xml = test_support::read_file(report);
    test_support::check_golden("junit_shopify.txt", test_support::normalize_durations(xml));
    report_tools::xmllint("junit_shopify.txt", xml);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    assert_eq(names, std::vector<std::string>{"report.xml"});
}

// A path that cannot be written stops the run before any test starts; a
// listing writes no report at all.
TEST_RUNNER_TEST(junit_file_that_cannot_be_written) {
    const TempDir dir;
    const std::string report = dir.path() + "/missing/report.xml";
    const ProcessResult run = run_process(shopify, {}, with_env({{"XML_OUTPUT_FILE", report}}));
    assert_eq(run.out, std::string());
    assert_eq(run.err, "error: cannot write the JUnit report to `" + report +
                           "`: No such file or directory\n");
    assert_eq(run.status, 101);

    const ProcessResult list =
        run_process(shopify, {"--list"}, with_env({{"XML_OUTPUT_FILE", report}}));
    assert_eq(list.status, 0);
    assert_eq(list.err, std::string());
    assert_true(list.out.find("3 tests, 0 benchmarks") != std::string::npos, "listed");
}

// A listing shows what this process would run: its shard's share.
TEST_RUNNER_TEST(listing_is_sharded) {
    const ProcessResult result = run_process(
        shopify, {"--list"}, with_env({{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}}));
    assert_eq(result.out,
              std::string("shopify_sync_tests_normalize_shipment_truth_from_fulfillment_and_"
                          "tracking: test\n\n1 test, 0 benchmarks\n"));
    assert_eq(result.status, 0);
}

// The engine's test filter selects like a free filter argument.
TEST_RUNNER_TEST(engine_filter_selects) {
    const ProcessResult result =
        run_process(shopify, {}, with_env({{"TESTBRIDGE_TEST_ONLY", "linker"}}));
    assert_eq(result.status, 0);
    assert_true(result.out.starts_with("\nrunning 1 test\n"), result.out);
    assert_true(result.out.find("1 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out") !=
                    std::string::npos,
                result.out);
}

}  // namespace
