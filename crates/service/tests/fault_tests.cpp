// shopify_sync_tests built against deliberately faulty cores: each fault must
// fail the tests it breaks, with the message and source position a developer
// would need, and leave the other tests passing.

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::fail;

namespace {

// Runs one build of the test executable per fault and compares its exit status, result lines and
// failure reports with a table. check_fault drives this: it starts the executable on one thread,
// checks the verdict on each entry of all_tests, then hands each expected failure to check_report.
// That calls position_of, which searches the test source on disk for the failing construct, so the
// tables hold code fragments and need no change when lines move. The correct core takes the same
// path with an empty failure list.
constexpr std::string_view source_path = "crates/service/tests/shopify_sync_tests.cpp";

constexpr std::string_view linker_test = "shopify_linker_matches_by_discord_username";
constexpr std::string_view truth_test =
    "shopify_sync_tests_normalize_shipment_truth_from_fulfillment_and_tracking";
constexpr std::string_view preserve_test =
    "shopify_sync_tests_preserve_recipients_with_no_shopify_match";
constexpr std::string_view all_tests[] = {linker_test, truth_test, preserve_test};

// Where a failing construct stands: the one source line holding `line_text`,
// at the first letter of `callee_text` on it.
struct Site {
    std::string_view line_text;
    std::string_view callee_text;
};

struct ExpectedFailure {
    std::string_view test;
    Site site;
    // The text after the position line, without the final newline, which check_report adds.
    std::string_view message;
};

struct Fault {
    std::string_view name;
    std::string_view executable;
    // Tests not listed here must pass; an empty list also changes the expected status from 101 to
    // 0.
    std::vector<ExpectedFailure> failures;
};

// alice_check and alice_read pick out the same line but different columns. A wrong value is
// reported at the assert_eq call, an index out of range at the nested at call, before any
// comparison takes place.
const Site alice_check{R"("c-alice"))", "assert_eq"};
const Site alice_read{R"("c-alice"))", "at(linked, 0)"};
const Site count_check{"linked.size()", "assert_eq"};
const Site missing_check{"assert_eq(missing_fields", "assert_eq"};
const Site order_check{"truth.order_id,", "assert_eq"};
const Site fulfillment_check{"truth.fulfillment_status,", "assert_eq"};

std::string position_of(const Site& site) {
    // A file that cannot be opened yields no lines and so ends in the "no line holds" failure
    // below.
    std::ifstream file(std::string(SOURCE_ROOT) + "/" + std::string(source_path));
    std::string found;
    std::size_t line_number = 0;
    for (std::string line; std::getline(file, line);) {
        ++line_number;
        if (line.find(site.line_text) == std::string::npos) {
            continue;
        }
        const std::size_t column = line.find(site.callee_text);
        // A second matching line would make the position ambiguous, so it fails like a missing
        // callee. This is why the scan runs to the end of the file instead of stopping at the
        // first hit.
        if (!found.empty() || column == std::string::npos) {
            fail("no single line holds " + std::string(site.line_text) + " with " +
                 std::string(site.callee_text));
        }
        // find counts from 0 and printed columns from 1: a callee after four spaces has index 4
        // and column 5.
        found = std::to_string(line_number) + ":" + std::to_string(column + 1);
    }
    if (found.empty()) {
        fail("no line holds " + std::string(site.line_text));
    }
    return test_support::as_printed(std::string(source_path)) + ":" + found;
}

bool is_failing(const Fault& fault, std::string_view test) {
    for (const ExpectedFailure& failure : fault.failures) {
        if (failure.test == test) {
            return true;
        }
    }
    return false;
}

// Checks the failure report of `failure.test` in `out`: the thread number
// varies, everything else is fixed.
void check_report(const std::string& name, const std::string& out, const ExpectedFailure& failure) {
    // The leading newline pins the header to the start of a line, so the same words in the middle
    // of a message do not match.
    const std::string head = "\nthread '" + std::string(failure.test) + "' (";
    const std::size_t start = out.find(head);
    if (start == std::string::npos) {
        fail(name + ": no failure report of " + std::string(failure.test) + " in:\n" + out);
    }
    const std::size_t number_start = start + head.size();
    // The digits are copied from the output into the expected text, so a varying thread number
    // cannot cause a mismatch.
    const std::size_t number_end = out.find_first_not_of("0123456789", number_start);
    const std::string number = out.substr(number_start, number_end - number_start);
    const std::string expected = head + number + ") failed at " + position_of(failure.site) +
                                 ":\n" + std::string(failure.message) + "\n";
    // Without digits the expected text would contain an empty number and could still match, hence
    // a check of its own.
    assert_true(!number.empty(), name + ": thread number in the report");
    // Compares only as many characters as are expected, so later output is ignored. If the output
    // ends early, substr returns less and the comparison fails. The name on both sides tells which
    // fault was running.
    assert_eq(name + ": " + out.substr(start, expected.size()), name + ": " + expected);
}

void check_fault(const Fault& fault) {
    const test_support::ProcessResult result =
        test_support::run_process(std::string(fault.executable), {"--test-threads", "1"});
    const std::string name(fault.name);
    assert_eq(name + " status " + std::to_string(result.status),
              name + " status " + std::to_string(fault.failures.empty() ? 0 : 101));
    for (const std::string_view test : all_tests) {
        // The newlines on both sides make this match a complete line, not a part of a longer one.
        const std::string line = "\ntest " + std::string(test) + " ... " +
                                 (is_failing(fault, test) ? "FAILED" : "ok") + "\n";
        assert_true(result.out.find(line) != std::string::npos,
                    name + ": result line" + line + "in:\n" + result.out);
        if (!is_failing(fault, test)) {
            // A passing test must not leave a failure report either, even if its result line says
            // ok.
            assert_true(result.out.find("thread '" + std::string(test) + "'") == std::string::npos,
                        name + ": no failure report of " + std::string(test));
        }
    }
    for (const ExpectedFailure& failure : fault.failures) {
        check_report(name, result.out, failure);
    }
}

TEST_RUNNER_TEST(correct_core_passes_every_test) {
    check_fault({"correct core", SHOPIFY_SYNC_TESTS_PATH, {}});
}

TEST_RUNNER_TEST(faulty_linkers_fail_the_linker_tests) {
    // With no entries at all, the linker test stops on reading index 0 and the preserve test on
    // the count. A linker that drops only unmatched recipients fails just the second, since the
    // matched entry is still there.
    const Fault faults[] = {
        {"reversed order",
         FAULT_linker_reversed,
         {{linker_test, alice_check,
           "assertion `left == right` failed\n  left: Some(\"c-bob\")\n right: "
           "Some(\"c-alice\")"}}},
        {"matches nothing",
         FAULT_linker_matches_nothing,
         {{linker_test, alice_check,
           "assertion `left == right` failed\n  left: None\n right: Some(\"c-alice\")"}}},
        {"empty result",
         FAULT_linker_empty,
         {{linker_test, alice_read, "index out of bounds: the len is 0 but the index is 0"},
          {preserve_test, count_check, "assertion `left == right` failed\n  left: 0\n right: 1"}}},
        {"drops unmatched",
         FAULT_linker_drops_unmatched,
         {{preserve_test, count_check, "assertion `left == right` failed\n  left: 0\n right: 1"}}},
        {"no missing fields",
         FAULT_linker_no_missing_fields,
         {{preserve_test, missing_check,
           "assertion `left == right` failed\n  left: []\n right: [\"shopify_customer_id\"]"}}},
    };
    for (const Fault& fault : faults) {
        check_fault(fault);
    }
}

TEST_RUNNER_TEST(faulty_resolvers_fail_the_shipment_truth_test) {
    // The position tells the faults apart: a wrong lookup key is reported at the order id, which
    // comes out as None, the other two at the fulfillment label.
    const Fault faults[] = {
        {"merged sides",
         FAULT_resolver_merges_sides,
         {{truth_test, fulfillment_check,
           "assertion `left == right` failed\n  left: Some(\"Delivered\")\n right: Some(\"In "
           "Transit\")"}}},
        {"other key",
         FAULT_resolver_other_key,
         {{truth_test, order_check,
           "assertion `left == right` failed\n  left: None\n right: Some(\"o1\")"}}},
        {"raw status",
         FAULT_resolver_raw_status,
         {{truth_test, fulfillment_check,
           "assertion `left == right` failed\n  left: Some(\"in_transit\")\n right: Some(\"In "
           "Transit\")"}}},
    };
    for (const Fault& fault : faults) {
        check_fault(fault);
    }
}

}  // namespace
