// Cases made at run time seen from outside, through their fixture: each
// value a test that lists, filters, runs and reports by its own name, named
// by a name function, a `name` member or the value as shown; a making that
// fails stops the executable with an error naming the declaration.

#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::with_env;

const std::string fixture = RUN_TIME_CASES_FIXTURE_PATH;

TEST_RUNNER_TEST(each_value_is_listed_by_its_name) {
    const ProcessResult result = run_process(fixture, {"--list"});
    assert_eq(result.out, std::string("adds_an_order::empty: test\n"
                                      "adds_an_order::two lines: test\n"
                                      "adds_an_order::wrong: test\n"
                                      "counts_letters::[2]: test\n"
                                      "counts_letters::a_b: test\n"
                                      "counts_letters::plain[0]: test\n"
                                      "counts_letters::plain[4]: test\n"
                                      "counts_letters::two_words: test\n"
                                      "is_small::-2: test\n"
                                      "is_small::1: test\n"
                                      "is_small::30: test\n"
                                      "reads_a_number::line_12: test\n"
                                      "reads_a_number::line_7: test\n"
                                      "reads_a_number::line_oops: test\n"
                                      "\n14 tests, 0 benchmarks\n"));
    assert_eq(result.err, std::string());
    assert_eq(result.status, 0);
}

// Run in one process and isolated (every child makes the values again):
// the same report.
TEST_RUNNER_TEST(each_value_runs_and_fails_alone) {
    for (const char* isolate : {"0", "1"}) {
        TEST_RUNNER_CONTEXT("TEST_ISOLATE=", isolate);
        const ProcessResult result =
            run_process(fixture, {"--test-threads", "1"}, with_env({{"TEST_ISOLATE", isolate}}));
        test_support::check_golden("run_time_cases_console.txt",
                                   test_support::normalize_durations(result.out));
        assert_eq(result.err, std::string());
        assert_eq(result.status, 101);
    }
}

// Filters and tags pick among the cases as among any tests.
TEST_RUNNER_TEST(filters_and_tags_select_cases) {
    const ProcessResult exact =
        run_process(fixture, {"--exact", "adds_an_order::two lines", "--test-threads", "1"});
    assert_eq(exact.status, 0);
    TEST_RUNNER_CONTEXT("stdout: ", exact.out);
    TEST_RUNNER_ASSERT(exact.out.find("running 1 test\ntest adds_an_order::two lines ... ok\n") !=
                       std::string::npos);

    const ProcessResult tagged =
        run_process(fixture, {"--list"}, with_env({{"TEST_TAGS", "money"}}));
    assert_eq(tagged.out, std::string("adds_an_order::empty: test\n"
                                      "adds_an_order::two lines: test\n"
                                      "adds_an_order::wrong: test\n"
                                      "\n3 tests, 0 benchmarks\n"));
}

// Whatever was asked, listing included: the executable cannot be run whole.
TEST_RUNNER_TEST(a_making_that_fails_is_an_error_naming_the_declaration) {
    struct Case {
        const char* fault;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"throw",
         "error: the cases of `counts_letters`, declared at "
         "crates/test_runner/tests/run_time_cases_fixture.cpp:33:36, could not be made: no words "
         "today\n"},
        {"repeat",
         "error: the cases of `reads_a_number`, declared at "
         "crates/test_runner/tests/run_time_cases_fixture.cpp:78:36, could not be made: two "
         "cases are named `same`\n"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"--list", "--test-threads=1"}) {
            TEST_RUNNER_CONTEXT("RUN_TIME_CASES_FAULT=", c.fault, " ", mode);
            const ProcessResult result =
                run_process(fixture, {mode}, with_env({{"RUN_TIME_CASES_FAULT", c.fault}}));
            assert_eq(result.out, std::string());
            assert_eq(result.err, test_support::as_printed(c.error));
            assert_eq(result.status, 101);
        }
    }
}

}  // namespace
