// The JUnit report file (XML_OUTPUT_FILE), the trace (TEST_TRACE_FILE) and
// the engine's other files
// against what can happen to them, from outside: a path that is a symlink,
// a FIFO or a directory; a test that changes directory; a console that
// cannot be written. The report is written through a symlink or into a
// FIFO, never replacing it; it ends whole whatever the console shows; no
// temporary file stays behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json_report_tools.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_runner::assert_eq;
using test_runner::assert_true;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::TempDir;
using test_support::with_env;
using Names = std::vector<std::string>;

const std::string fixture = REPORT_FILE_FIXTURE_PATH;

Names files_in(const std::string& dir) {
    Names names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names of the tests a trace file shows, sorted, one a line; fails
// unless the file is whole JSON.
std::string traced_tests(const std::string& path) {
    return report_tools::jq("trace.json", test_support::read_file(path),
                            {"-r",
                             "[.traceEvents[] | select(.cat == \"test\") | .name] | sort | "
                             ".[]"});
}

bool holds_case(const std::string& report, const std::string& name) {
    return report.find("name=\"" + name + "\"") != std::string::npos;
}

}  // namespace

// A chain of symlinks keeps pointing where it did, and the file it finally
// names (not there before) gets the report, its temporary file beside it.
TEST_RUNNER_TEST(the_report_is_written_through_symlinks) {
    const TempDir dir;
    fs::create_directory(dir.path() + "/real");
    fs::create_symlink("real/report.xml", dir.path() + "/link");
    fs::create_symlink(dir.path() + "/link", dir.path() + "/link_to_link");
    const ProcessResult result =
        run_process(fixture, {"--exact", "z_passes"},
                    with_env({{"XML_OUTPUT_FILE", dir.path() + "/link_to_link"}}));
    assert_eq(result.status, 0);
    assert_true(
        fs::is_symlink(dir.path() + "/link") && fs::is_symlink(dir.path() + "/link_to_link"),
        "the links are still links");
    const std::string report = test_support::read_file(dir.path() + "/real/report.xml");
    report_tools::check_junit_schema("report.xml", report);
    assert_true(holds_case(report, "z_passes"), "the report holds the test");
    assert_eq(files_in(dir.path()), Names{"link", "link_to_link", "real"});
    assert_eq(files_in(dir.path() + "/real"), Names{"report.xml"});
}

// A FIFO is written as it is, and is still a FIFO afterwards.
TEST_RUNNER_TEST(a_fifo_gets_the_report_and_stays_a_fifo) {
    const TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    assert_eq(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read_back;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        read_back.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const ProcessResult result =
        run_process(fixture, {"--exact", "z_passes"}, with_env({{"XML_OUTPUT_FILE", fifo}}), 60s);
    // Should the runner never have opened the FIFO, this releases the reader.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        ::close(writer);
    }
    reader.join();
    TEST_RUNNER_CONTEXT("stderr: ", result.err);
    assert_eq(result.status, 0);
    report_tools::check_junit_schema("report.xml", read_back);
    assert_true(fs::is_fifo(fifo), "still a FIFO");
    assert_eq(files_in(dir.path()), Names{"fifo"});
}

// A directory is refused before any test runs, with an error that names the
// report, the path and the reason, and nothing about listing.
TEST_RUNNER_TEST(a_directory_is_refused_before_any_test_runs) {
    const TempDir dir;
    const ProcessResult result =
        run_process(fixture, {}, with_env({{"XML_OUTPUT_FILE", dir.path()}}));
    assert_eq(result.out, std::string());
    assert_eq(result.err,
              "error: cannot write the JUnit report to `" + dir.path() + "`: Is a directory\n");
    assert_eq(result.status, 101);
    assert_eq(files_in(dir.path()), Names{});
}

// A process that ends where nothing can catch it (_exit, SIGKILL; without
// isolation) has no report to write: it leaves no JUnit file or trace at
// all, no earlier one (a previous run's, an earlier round's) to pass for
// its own, and no temporary file; only the premature-exit file, which tells
// the engine what happened.
TEST_RUNNER_TEST(an_uncatchable_ending_leaves_no_report_and_no_temporary_file) {
    struct Case {
        std::string test;
        std::optional<std::string> repeat;
        int status;
    };
    const Case cases[] = {
        {"exits_at_once", std::nullopt, 0},
        {"kills_itself", std::nullopt, 128 + 9},
        {"exits_at_once_on_its_second_run", "2", 0},
    };
    for (const Case& c : cases) {
        TEST_RUNNER_CONTEXT("test ", c.test);
        const TempDir dir;
        // What a previous run left.
        test_support::write_file(dir.path() + "/r.xml", "<testsuites/>\n");
        test_support::write_file(dir.path() + "/t.json", "{}\n");
        ProcessOptions options = with_env({{"XML_OUTPUT_FILE", "r.xml"},
                                           {"TEST_TRACE_FILE", "t.json"},
                                           {"TEST_PREMATURE_EXIT_FILE", "premature-exit"},
                                           {"TEST_REPEAT", c.repeat}});
        options.working_directory = dir.path();
        const ProcessResult result =
            run_process(fixture, {"--test-threads", "1", "--exact", c.test}, options, 60s);
        TEST_RUNNER_CONTEXT("stdout:\n", result.out, "stderr:\n", result.err);
        assert_eq(result.status, c.status);
        assert_eq(files_in(dir.path()), Names{"premature-exit"});
    }
}

// Relative paths are taken against the directory the run starts in: a test
// that changes directory moves neither the report nor the premature-exit
// file, which is removed at the end as usual.
TEST_RUNNER_TEST(a_test_changing_directory_moves_no_file) {
    const TempDir dir;
    ProcessOptions options = with_env({{"XML_OUTPUT_FILE", "r.xml"},
                                       {"TEST_PREMATURE_EXIT_FILE", "premature-exit"},
                                       {"TEST_TRACE_FILE", "t.json"}});
    options.working_directory = dir.path();
    const ProcessResult result = run_process(
        fixture, {"--test-threads", "1", "--exact", "changes_directory", "z_passes"}, options);
    TEST_RUNNER_CONTEXT("stdout:\n", result.out, "stderr:\n", result.err);
    assert_eq(result.status, 0);
    assert_eq(files_in(dir.path()), (Names{"r.xml", "t.json"}));
    assert_eq(traced_tests(dir.path() + "/t.json"), std::string("changes_directory\nz_passes\n"));
    const std::string report = test_support::read_file(dir.path() + "/r.xml");
    report_tools::check_junit_schema("report.xml", report);
    assert_true(holds_case(report, "changes_directory") && holds_case(report, "z_passes"),
                "the report holds both tests");
}

// A console that cannot be written still ends the run with its io error
// and status 101, but the report file is closed whole, with the results
// known so far (here the first test's, after which the run stopped) and
// the test it never started as not run. The console's reader (as `| head`)
// leaves once it has read up to the first test's start, so that test's
// result is the first line that cannot be written.
TEST_RUNNER_TEST(the_report_ends_whole_when_the_console_cannot_be_written) {
    struct Case {
        std::string test;
        std::string command;  // run by sh, with the fixture as $0
        std::string error;
    };
    const std::string read_until_the_first_start = std::to_string(
        std::string("\nrunning 2 tests\ntest outlives_the_console_reader ... ").size());
    const Case cases[] = {
        {"outlives_the_console_reader",
         "{ \"$0\" --test-threads 1 --exact outlives_the_console_reader z_passes; "
         "echo \"status $?\" >&2; } | head -c " +
             read_until_the_first_start + " >/dev/null",
         "Broken pipe"},
        {"closes_stdout",
         "\"$0\" --test-threads 1 --exact closes_stdout z_passes; echo \"status $?\" >&2",
         "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string path = dir.path() + "/r.xml";
        const ProcessResult result = run_process(
            "/bin/sh", {"-c", c.command, fixture},
            with_env({{"XML_OUTPUT_FILE", path}, {"TEST_TRACE_FILE", dir.path() + "/t.json"}}),
            60s);
        TEST_RUNNER_CONTEXT(c.test, "\nstdout:\n", result.out);
        assert_eq(result.err, "error: io error when listing tests: " + c.error + "\nstatus 101\n");
        assert_eq(files_in(dir.path()), (Names{"r.xml", "t.json"}));
        // The trace ends whole too, with every test, the one never started
        // included.
        assert_eq(traced_tests(dir.path() + "/t.json"), c.test + "\nz_passes\n");
        const std::string report = test_support::read_file(path);
        report_tools::check_junit_schema("report.xml", report);
        assert_true(holds_case(report, c.test), "the report holds the first test");
        assert_true(report.find("<testcase classname=\"(top level)\" name=\"z_passes\" time=\"0\">"
                                "<skipped message=\"not run: the run stopped when a report "
                                "could not be written: " +
                                c.error + "\"/></testcase>") != std::string::npos,
                    "the test never started is not run:\n" + report);
        assert_true(report.find("failures=\"0\" tests=\"2\" skipped=\"1\"") != std::string::npos,
                    "the counts add up:\n" + report);
    }
}
