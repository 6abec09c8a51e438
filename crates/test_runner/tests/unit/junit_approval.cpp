// The JUnit report as a tool reads it: the fixture run with the unstable
// switch, whole reports compared with expected texts (durations normalised)
// and every report checked by xmllint against the project's schema.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_report_tools.hpp"
#include "test_runner/table.hpp"

namespace {

using test_runner::assert_eq;

const std::string fixture = RUNNER_FIXTURE_PATH;

// A JUnit run checked whole (see run_report) and by xmllint against the
// project's schema; returns the raw report.
std::string check_report(std::string_view golden, const std::string& executable,
                         const std::vector<std::string>& extra, int status,
                         std::map<std::string, std::optional<std::string>> env = {}) {
    const std::string report =
        report_tools::run_report("junit", golden, executable, extra, status, std::move(env));
    report_tools::check_junit_schema(golden, report);
    return report;
}

void fixture_every_result() {
    check_report("junit_fixture.txt", fixture, {}, 101);
}

// Output shown for passing tests, and a time-limit failure: only the slow
// integration test runs past its limit, the others get room to spare.
void fixture_show_output_ensure_time() {
    check_report("junit_fixture_show_output_timed.txt", fixture, {"--show-output", "--ensure-time"},
                 101,
                 {{"TEST_TIME_INTEGRATION", "250,250"},
                  {"TEST_TIME_UNIT", "60000,60000"},
                  {"TEST_TIME_DOCTEST", "60000,60000"}});
}

// What an XML reader gets back for the captured output is the bytes the
// test printed, except the control character XML cannot carry, which reads
// as its visible escape, and the invalid byte, which reads as U+FFFD.
void parsed_output_reads_back() {
    const std::string report =
        check_report("junit_fixture_show_output.txt", fixture, {"--show-output", "capture::"}, 0);
    const std::string read_back = report_tools::xmllint(
        "junit_parsed_output", report,
        {"--xpath", "string(//testcase[@name='prints_special_characters']/system-out)"});
    // xmllint ends a string result with a line break of its own.
    assert_eq(read_back,
              "quote \" backslash \\ tab\tctrl\\u0001del\x7f cdata ]]> pi <? bad \xef\xbf\xbd\n\n");
    const std::string other = report_tools::xmllint(
        "junit_parsed_plain", report,
        {"--xpath", "string(//testcase[@classname='capture' and @name='prints_and_passes'])"});
    assert_eq(other, "line one\nline two\n\n");
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(fixture_every_result),
    TEST_RUNNER_UNIT_TEST(fixture_show_output_ensure_time),
    TEST_RUNNER_UNIT_TEST(parsed_output_reads_back),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
