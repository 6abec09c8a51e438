// Tests that end the process by a signal whose default action ends it,
// other than the crashes and interruptions crash_reports_test covers: raised
// on the test's own thread the test fails by name, with the signal; sent to
// the whole process from inside it (where the kernel mostly picks the main
// thread) the test running fails too. Either way the reports close whole and
// the process ends by the signal. A signal the test handles itself is left
// to it. A test that ends its own thread (pthread_exit) fails saying so, and
// the run goes on.

#include <csignal>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;

#if !defined(_WIN32)
struct Raised {
    std::string_view test;
    std::string_view signal;  // as the reports name it
    int number;
};

const Raised raised[] = {
    {"raises_sigtrap", "SIGTRAP (trace trap)", SIGTRAP},
    {"raises_sigsys", "SIGSYS (bad system call)", SIGSYS},
    {"raises_sigxcpu", "SIGXCPU (CPU time limit exceeded)", SIGXCPU},
    {"raises_sigxfsz", "SIGXFSZ (file size limit exceeded)", SIGXFSZ},
    {"raises_sigalrm", "SIGALRM (alarm clock)", SIGALRM},
    {"raises_sighup", "SIGHUP (hangup)", SIGHUP},
    {"raises_sigusr1", "SIGUSR1 (user-defined signal 1)", SIGUSR1},
    {"raises_sigusr2", "SIGUSR2 (user-defined signal 2)", SIGUSR2},
    {"raises_sigquit", "SIGQUIT (quit)", SIGQUIT},
};

const Raised sent[] = {
    {"sends_sigabrt_to_the_process", "SIGABRT (abort)", SIGABRT},
    {"sends_sigusr1_to_the_process", "SIGUSR1 (user-defined signal 1)", SIGUSR1},
};
#endif

const std::string results_query =
    "select(.type == \"test\" and .event != \"started\") | [.name, .event, .message // \"\"] | "
    "join(\"|\")";

ProcessResult run_fixture(const std::vector<std::string>& args,
                          std::map<std::string, std::optional<std::string>> env = {}) {
    env["TEST_ALLOW_UNSTABLE"] = "1";
    env.emplace("TEST_ISOLATE", std::nullopt);
    return test_support::run_process(ENDINGS_FIXTURE_PATH, args, test_support::with_env(env),
                                     std::chrono::seconds(30));
}

// a_passes, the test, z_passes at one thread, in JSON, with the JUnit file.
ProcessResult run_json(std::string_view test, const std::string& xml, bool isolate = false) {
    return run_fixture(
        {"--test-threads", "1", "-U", "unstable-options", "--format", "json", "--exact", "a_passes",
         std::string(test), "z_passes"},
        {{"XML_OUTPUT_FILE", xml},
         {"TEST_ISOLATE", isolate ? std::optional<std::string>("1") : std::nullopt}});
}

void check_status(const ProcessResult& result, int expected) {
    TEST_RUNNER_CONTEXT("stdout:\n", result.out, "\nstderr:\n", result.err);
    assert_eq(result.status, expected);
}

void skip_on_windows() {
#if defined(_WIN32)
    test_runner::skip("Windows has no such signals");
#endif
}

}  // namespace

TEST_RUNNER_TEST(a_signal_raised_on_the_tests_thread_fails_it_by_name) {
    skip_on_windows();
#if !defined(_WIN32)
    for (const Raised& signal : raised) {
        TEST_RUNNER_CONTEXT("test ", signal.test);
        const std::string test(signal.test);
        const std::string crashed = "crashed: signal " + std::string(signal.signal);
        const test_support::TempDir dir;
        const std::string xml = dir.path() + "/report.xml";
        const ProcessResult json = run_json(test, xml);
        check_status(json, 128 + signal.number);
        report_tools::check_json_lines("stream", json.out);
        assert_eq(report_tools::jq("results", json.out, {"-r", results_query}),
                  "a_passes|ok|\n" + test + "|failed|the test " + crashed +
                      "\nz_passes|ignored|not run: the run ended when '" + test + "' " + crashed +
                      "\n");
        const std::string file = test_support::read_file(xml);
        report_tools::check_junit_schema("report.xml", file);
        assert_eq(file.find("failures=\"1\" tests=\"3\" skipped=\"1\"") != std::string::npos, true);

        const ProcessResult pretty =
            run_fixture({"--test-threads", "1", "--exact", "a_passes", test, "z_passes"});
        check_status(pretty, 128 + signal.number);
        const std::string line = "\nthread '" + test + "' (3) " + crashed + "\n";
        assert_eq(pretty.out.find(line) != std::string::npos, true);

        // Isolated, the run goes on past it.
        const ProcessResult isolated = run_json(test, xml, true);
        check_status(isolated, 101);
        assert_eq(report_tools::jq("results", isolated.out, {"-r", results_query}),
                  "a_passes|ok|\n" + test + "|failed|the test " + crashed + "\nz_passes|ok|\n");
    }
#endif
}

TEST_RUNNER_TEST(a_signal_sent_to_the_whole_process_fails_the_test_running) {
    skip_on_windows();
#if !defined(_WIN32)
    for (const Raised& signal : sent) {
        if (test_support::thread_sanitized && signal.number != SIGABRT) {
            // ThreadSanitizer holds a signal that comes from elsewhere until
            // the thread it lands on leaves its wait: the runner's main
            // thread waits for a result the test never gives.
            continue;
        }
        TEST_RUNNER_CONTEXT("test ", signal.test);
        const std::string test(signal.test);
        const std::string crashed = "a thread crashed: signal " + std::string(signal.signal);
        const test_support::TempDir dir;
        const std::string xml = dir.path() + "/report.xml";
        const ProcessResult json = run_json(test, xml);
        check_status(json, 128 + signal.number);
        report_tools::check_json_lines("stream", json.out);
        assert_eq(report_tools::jq("results", json.out, {"-r", results_query}),
                  "a_passes|ok|\n" + test + "|failed|the process ended before the test finished: " +
                      crashed + "\nz_passes|ignored|not run: the run ended when " + crashed + "\n");
        report_tools::check_junit_schema("report.xml", test_support::read_file(xml));

        const ProcessResult isolated = run_json(test, xml, true);
        check_status(isolated, 101);
        assert_eq(report_tools::jq("results", isolated.out, {"-r", results_query}),
                  "a_passes|ok|\n" + test + "|failed|the test crashed: signal " +
                      std::string(signal.signal) + "\nz_passes|ok|\n");
    }
#endif
}

TEST_RUNNER_TEST(a_signal_the_test_handles_itself_is_left_to_it) {
    skip_on_windows();
    const ProcessResult result = run_fixture(
        {"--test-threads", "1", "--exact", "a_passes", "handles_its_own_sigusr2", "z_passes"});
    check_status(result, 0);
    assert_eq(result.out.find("test handles_its_own_sigusr2 ... ok\n") != std::string::npos, true);
}

TEST_RUNNER_TEST(a_test_that_ends_its_thread_fails_and_the_run_goes_on) {
    skip_on_windows();
    for (const std::string isolate : {"", "1"}) {
        for (const std::string threads : {"1", "2"}) {
            TEST_RUNNER_CONTEXT("threads ", threads, isolate.empty() ? "" : ", isolated");
            const test_support::TempDir dir;
            const std::string xml = dir.path() + "/report.xml";
            const ProcessResult json = run_fixture(
                {"--test-threads", threads, "-U", "unstable-options", "--format", "json", "--exact",
                 "a_passes", "ends_its_thread", "z_passes"},
                {{"XML_OUTPUT_FILE", xml},
                 {"TEST_ISOLATE", isolate.empty() ? std::nullopt : std::optional(isolate)}});
            check_status(json, 101);
            report_tools::check_json_lines("stream", json.out);
            assert_eq(report_tools::jq("results", json.out,
                                       {"-rs",
                                        "map(select(.type == \"test\" and .event != "
                                        "\"started\")) | sort_by(.name) | .[] | [.name, .event, "
                                        ".message // \"\", .stdout // \"\"] | join(\"|\")"}),
                      std::string("a_passes|ok||\nends_its_thread|failed|the test ended its thread "
                                  "before it finished|ending the thread\n\nz_passes|ok||\n"));
            report_tools::check_junit_schema("report.xml", test_support::read_file(xml));
        }
    }
}
