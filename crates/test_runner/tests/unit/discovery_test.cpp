// CTest discovery as CTest runs it: the discovery script writes the entries
// for the discovery fixture (as the build does after linking it), and ctest
// runs them. Names that CMake lists treat specially each make one entry that
// runs exactly that test; an entry passes only on the runner's own summary,
// the last thing its run prints, so a test ending the process with status 0
// fails it, and so does one that prints a summary line and then fails; a
// test ignored as it runs is skipped.

#include <map>
#include <regex>
#include <string>

#include "support/files.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_support::run_process;
using test_support::with_env;

// Writes the CTest entries for the fixture into `dir`, as a build directory
// holding nothing else.
void discover(const std::string& dir) {
    const auto result = run_process(
        CMAKE_COMMAND_PATH,
        {"-D", "TEST_EXECUTABLE=" DISCOVERY_FIXTURE_PATH, "-D", "TEST_EXECUTOR=", "-D",
         "TEST_PREFIX=d.", "-D", "TEST_EXTRA_ARGS=", "-D", "TEST_WORKING_DIRECTORY=" + dir, "-D",
         "TEST_PROPERTIES=", "-D", "DISCOVERY_TIMEOUT=30", "-D",
         "CTEST_FILE=" + dir + "/entries.cmake", "-P", DISCOVERY_SCRIPT_PATH},
        with_env({{"DISCOVERY_FIXTURE_LISTING", "1"}}));
    TEST_RUNNER_CONTEXT("discovery printed:\n", result.out, result.err);
    assert_eq(result.status, 0);
    test_support::write_file(dir + "/CTestTestfile.cmake",
                             "include(\"" + dir + "/entries.cmake\")\n");
}

// Each entry's name and ctest's verdict on it, a line each in name order,
// from lines such as "1/7 Test #1: d.case;1 ......   Passed    0.01 sec".
std::string verdicts(const std::string& output) {
    static const std::regex line(R"(Test +#\d+: (d\..*?) \.+[ *]+(Passed|Failed|Skipped|Not Run))");
    std::map<std::string, std::string> found;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
        found[(*it)[1]] = (*it)[2];
    }
    std::string text;
    for (const auto& [name, verdict] : found) {
        text += name + ": " + verdict + "\n";
    }
    return text;
}

}  // namespace

TEST_RUNNER_TEST(every_name_makes_an_entry_that_passes_only_on_the_summary) {
    const test_support::TempDir dir;
    discover(dir.path());
    const auto result = run_process(CTEST_COMMAND_PATH, {"--test-dir", dir.path(), "-j", "2"});
    TEST_RUNNER_CONTEXT("ctest printed:\n", result.out, result.err);
    // In name order.
    const std::string expected =
        "d.back\\slash;$dollar{x}: Passed\n"
        "d.brackets[0]: Passed\n"
        "d.case;1: Passed\n"
        "d.exits_0: Failed\n"
        "d.ignored_when_run: Skipped\n"
        "d.quote\" #hash: Passed\n"
        "d.quotes_a_passing_summary_then_fails: Failed\n"
        "d.quotes_a_skipped_summary_then_fails: Failed\n"
        "d.unbalanced]: Passed\n"
        "d.writes_a_passing_summary_to_the_console_then_fails: Failed\n";
    assert_eq(verdicts(result.out), expected);
    assert_eq(result.status, 8);  // ctest's status when a test failed
}

TEST_RUNNER_TEST(tags_label_the_entries_of_any_name) {
    const test_support::TempDir dir;
    discover(dir.path());
    const auto result =
        run_process(CTEST_COMMAND_PATH, {"--test-dir", dir.path(), "-N", "-L", "odd"});
    TEST_RUNNER_CONTEXT("ctest printed:\n", result.out, result.err);
    static const std::regex line(R"(Test +#\d+: (d\..*))");
    std::string listed;
    for (std::sregex_iterator it(result.out.begin(), result.out.end(), line), end; it != end;
         ++it) {
        listed += std::string((*it)[1]) + "\n";
    }
    assert_eq(listed, std::string("d.case;1\nd.brackets[0]\nd.back\\slash;$dollar{x}\n"));
    assert_eq(result.status, 0);
}
