// Tests that end the process from a thread they started (or from a thread
// that thread started), run from outside: the ending is the starting test's,
// named in its output, a stack overflow there is reported like one on the
// test's own thread, a fault inside the allocator does not stall the
// closing, and tests done before keep their results. Isolated, at
// any thread count, every result is the test's own.

#include <chrono>
#include <csignal>
#include <string>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "test_runner/test_runner.hpp"
#include "unit/json_report_tools.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;

struct Ending {
    std::string_view test;
    std::string_view happened;  // as the test's message and its output say it
    int status;
    bool segfault = false;  // a sanitizer reports it itself
};

// By name, as the isolated results are compared.
#if defined(_WIN32)
// Windows names the exception, and a process it ends has the exception's
// code as its status (3 after abort).
const Ending endings[] = {
    {"thread_aborts", "crashed: signal SIGABRT (abort)", 3},
    {"thread_crashes_while_allocating", "crashed: exception 0xC0000005 (access violation)",
     static_cast<int>(0xC0000005), true},
    {"thread_exits_6", "ended the process with status 6", 101},
    {"thread_of_a_thread_aborts", "crashed: signal SIGABRT (abort)", 3},
    {"thread_overflows_its_stack", "crashed: exception 0xC00000FD (stack overflow)",
     static_cast<int>(0xC00000FD), true},
};
#else
const Ending endings[] = {
    {"thread_aborts", "crashed: signal SIGABRT (abort)", 128 + SIGABRT},
    {"thread_crashes_while_allocating", "crashed: signal SIGSEGV (segmentation fault)",
     128 + SIGSEGV, true},
    {"thread_exits_6", "ended the process with status 6", 101},
    {"thread_of_a_thread_aborts", "crashed: signal SIGABRT (abort)", 128 + SIGABRT},
    {"thread_overflows_its_stack", "crashed: signal SIGSEGV (segmentation fault)", 128 + SIGSEGV,
     true},
};
#endif

// Under a deadline: closing the reports must not wait on anything the
// ending thread held. Under Wine an isolated run starts a process per
// crash at several times the cost, and ctest runs two such tests at once.
#if defined(_WIN32)
constexpr std::chrono::seconds deadline(120);
#else
constexpr std::chrono::seconds deadline(30);
#endif
ProcessResult run_fixture(const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& env = {}) {
    return test_support::run_process(THREAD_CRASH_FIXTURE_PATH, args, test_support::with_env(env),
                                     deadline);
}

}  // namespace

TEST_RUNNER_TEST(an_ending_on_a_thread_the_test_started_is_that_tests) {
    for (const Ending& ending : endings) {
        if (ending.segfault && test_support::sanitized) {
            continue;
        }
        TEST_RUNNER_CONTEXT("test ", ending.test);
        const std::string test(ending.test);
        const ProcessResult pretty =
            run_fixture({"--test-threads", "1", "--exact", "a_passes", test});
        assert_eq(pretty.status, ending.status);
        assert_eq(test_support::normalize_durations(pretty.out),
                  "\nrunning 2 tests\ntest a_passes ... ok\ntest " + test +
                      " ... FAILED\n\nfailures:\n\n---- " + test +
                      " stdout ----\n\nthread '<unnamed>' (started by '" + test + "') " +
                      std::string(ending.happened) + "\nnote: the test " +
                      std::string(ending.happened) + "\n\nfailures:\n    " + test +
                      "\n\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 5 "
                      "filtered out; finished in N.NNs\n\n");

        const ProcessResult json = run_fixture({"--test-threads", "1", "-U", "unstable-options",
                                                "--format", "json", "--exact", "a_passes", test},
                                               {{"TEST_ALLOW_UNSTABLE", "1"}});
        assert_eq(json.status, ending.status);
        assert_eq(
            report_tools::jq("results", json.out,
                             {"-r",
                              "select(.type == \"test\" and .event != \"started\") | "
                              "[.name, .event, .message // \"\"] | join(\"|\")"}),
            "a_passes|ok|\n" + test + "|failed|the test " + std::string(ending.happened) + "\n");
    }
}

TEST_RUNNER_TEST(isolated_every_result_is_the_tests_own_at_any_thread_count) {
    std::string expected = "a_passes|ok|\n";
    for (const Ending& ending : endings) {
        if (!(ending.segfault && test_support::sanitized)) {
            expected += std::string(ending.test) + "|failed|the test " +
                        std::string(ending.happened) + "\n";
        }
    }
    expected += "z_passes|ok|\n";
    for (const std::string_view threads : {"1", "2", "8"}) {
        TEST_RUNNER_CONTEXT("threads ", threads);
        std::vector<std::string> args = {"--test-threads",   std::string(threads), "-U",
                                         "unstable-options", "--format",           "json"};
        if (test_support::sanitized) {
            args.insert(args.end(), {"--skip", "thread_overflows_its_stack", "--skip",
                                     "thread_crashes_while_allocating"});
        }
        const ProcessResult json =
            run_fixture(args, {{"TEST_ISOLATE", "1"}, {"TEST_ALLOW_UNSTABLE", "1"}});
        assert_eq(json.status, 101);
        // By name, whatever order the children finished in.
        assert_eq(report_tools::jq("results", json.out,
                                   {"-rs",
                                    "map(select(.type == \"test\" and .event != \"started\")) | "
                                    "sort_by(.name) | .[] | [.name, .event, .message // \"\"] | "
                                    "join(\"|\")"}),
                  expected);
    }
}

#if defined(THREAD_COUNT_FIXTURE_PATH)
// The closing work after an ending runs on the run's main thread: a test
// running alone shares its process with that thread only.
TEST_RUNNER_TEST(a_run_starts_no_thread_but_its_tests) {
    const ProcessResult run = test_support::run_process(
        THREAD_COUNT_FIXTURE_PATH, {"--test-threads", "1"}, test_support::with_env({}), deadline);
    TEST_RUNNER_CONTEXT("output: ", run.out);
    assert_eq(run.status, 0);
}
#endif
