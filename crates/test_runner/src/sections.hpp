#pragma once

// The runner's side of sections (test_runner/sections.hpp): which sections
// a run of a test's body enters, and whether the body must run again.
//
// The record is made by the first section a test reaches, on the test's own
// thread, and lives until the runner has run the body for every section.
// A test without sections never makes one: one look at a thread-local
// pointer after its body is all it costs.

#include <string>

namespace test_runner {

struct SectionTracker;

namespace detail {
// The record of the test running on this thread; null until it reaches a
// section.
extern constinit thread_local SectionTracker* section_tracker;
}  // namespace detail

// Ends a run of the body; `threw`: it ended by an exception. True when the
// body must run again for sections not tried yet; false ends the record.
[[nodiscard]] bool another_section_run(bool threw);

// Forgets the record: the test ends before every section ran (skipped).
void end_sections() noexcept;

// "\nin section: "a" / "b"": the sections open on this thread, for a failure
// message; empty outside sections.
[[nodiscard]] std::string open_sections_line();

// The same line for the sections an exception left in this run, for the
// message of an exception that ended it; empty when it left none.
[[nodiscard]] std::string unwound_sections_line();

}  // namespace test_runner
