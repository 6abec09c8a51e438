// The JSON event stream as a tool reads it: the fixture run with the
// unstable switch, whole streams compared with expected texts (durations
// normalised) and every line parsed by jq.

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

// Only the slow integration test runs past its limit; the others get room
// to spare even on a loaded machine.
const std::map<std::string, std::optional<std::string>> tight_integration_limit = {
    {"TEST_TIME_INTEGRATION", "250,250"},
    {"TEST_TIME_UNIT", "60000,60000"},
    {"TEST_TIME_DOCTEST", "60000,60000"},
};

// A JSON run checked whole (see run_report), every line parsed by jq;
// returns the raw stream.
std::string check_stream(std::string_view golden, const std::string& executable,
                         const std::vector<std::string>& extra, int status,
                         std::map<std::string, std::optional<std::string>> env = {}) {
    const std::string stream =
        report_tools::run_report("json", golden, executable, extra, status, std::move(env));
    report_tools::check_json_lines(golden, stream);
    return stream;
}

void fixture_every_result() {
    check_stream("json_fixture.txt", fixture, {}, 101);
}

// With output shown and time limits enforced: exec_time on every run test,
// passing tests' output, and the time-limit failure with its reason.
void fixture_show_output_ensure_time() {
    check_stream("json_fixture_show_output_timed.txt", fixture, {"--show-output", "--ensure-time"},
                 101, tight_integration_limit);
}

// What a JSON reader gets back for the captured output is the bytes the
// test printed, with the one invalid byte as U+FFFD.
void parsed_output_reads_back() {
    const std::string stream =
        check_stream("json_fixture_show_output.txt", fixture, {"--show-output", "capture::"}, 0);
    const std::string read_back = report_tools::jq(
        "parsed_output", stream,
        {"-j", "select(.type == \"test\" and .event == \"ok\") | .name + \"=\" + .stdout + \"|\""});
    assert_eq(read_back,
              "capture::prints_and_passes=line one\nline two\n|"
              "capture::prints_special_characters=quote \" backslash \\ tab\tctrl\x01"
              "del\x7f cdata ]]> pi <? bad \xef\xbf\xbd\n|");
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
