/*
 * Builds 14 descriptors through one helper that gives each the same source file and line, so an
 * entry states just what selection looks at: name, kind, failure mark, ignore flag and message.
 * The table is one inline object shared by the sources that include it. Those tests refer to
 * entries by position and compare against written-out orders and counts, so adding, renaming or
 * moving an entry changes their expected values. Entries stand in ascending byte order of name,
 * which the permutation test relies on.
 */
#pragma once

// The fixture executable's 14 names, kinds and marks as an in-memory table,
// for selection tests that need no running bodies.

#include <array>

#include "test_runner/descriptor.hpp"

namespace selection_fixture {

using test_runner::ShouldFail;
using test_runner::ShouldFailMode;
using test_runner::TestDescriptor;
using test_runner::TestKind;

// The defaults describe a test that runs and should pass. A message comes last, so an entry that
// has one must also spell out the mark and the flag before it, as entry 6 does with {} and true.
constexpr TestDescriptor make(std::string_view name, TestKind kind, ShouldFail should_fail = {},
                              bool ignore = false,
                              std::optional<std::string_view> message = std::nullopt) {
    // The end column follows from the name's length: integration_passes has 18 characters, so its
    // end_col is 19.
    return TestDescriptor{.name = name,
                          .ignore = ignore,
                          .ignore_message = message,
                          .source_file = "crates/test_runner/tests/runner_fixture.cpp",
                          .start_line = 1,
                          .start_col = 1,
                          .end_line = 1,
                          .end_col = 1 + name.size(),
                          .should_fail = should_fail,
                          .kind = kind};
}

// Expects a failure without naming a text; entries 11 and 12 build their own mark because they
// carry one.
constexpr ShouldFail yes{ShouldFailMode::yes};

// Table order, numbered 1..14 in the comments used by the tests.
inline const std::array<TestDescriptor, 14> table = {
    make("capture::prints_and_passes", TestKind::unit),                           // 1
    make("capture::prints_special_characters", TestKind::unit),                   // 2
    make("docs/guide.md - example (line 7)", TestKind::documentation),            // 3
    make("failing::assert_eq_mismatch", TestKind::unit),                          // 4
    make("failing::throws_exception", TestKind::unit),                            // 5
    make("ignored::with_message", TestKind::unit, {}, true, "needs a database"),  // 6
    make("ignored::without_message", TestKind::unit, {}, true),                   // 7
    make("integration_passes", TestKind::integration),                            // 8
    make("should_fail::any_failure", TestKind::unit, yes),                        // 9
    make("should_fail::but_passes", TestKind::unit, yes),                         // 10
    make("should_fail::expected_text_differs", TestKind::unit,
         ShouldFail{ShouldFailMode::yes_with_text, "bang"}),  // 11
    make("should_fail::expected_text_matches", TestKind::unit,
         ShouldFail{ShouldFailMode::yes_with_text, "boom"}),                              // 12
    make("slow::over_a_minute", TestKind::integration, {}, true, "takes over a minute"),  // 13
    make("slow::sleeps_300ms", TestKind::integration),                                    // 14
};

}  // namespace selection_fixture
