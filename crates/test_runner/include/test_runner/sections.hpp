#pragma once

// Sections of a test: blocks that share the code around them.
//
//   TEST_RUNNER_TEST(a_stack) {
//       Stack s;                                   // runs before every section
//       TEST_RUNNER_SECTION("starts empty") { ... }
//       TEST_RUNNER_SECTION("after a push") {
//           s.push(1);
//           TEST_RUNNER_SECTION("pops it back") { ... }
//           TEST_RUNNER_SECTION("grows by one") { ... }
//       }
//   }
//
// The body runs once for every leaf section, from the top: each run enters
// one section of each level not finished yet, and skips its siblings, which
// later runs take. A failed assertion ends its run; the runs go on until
// every section was tried, and the test fails if any of them failed. A
// failure inside a section names the sections it is in, outermost first.
//
// The runner keeps its record of the sections on the test's own thread and
// makes it when the first section is reached, so a test without sections
// costs nothing more. On a thread the test starts, a section's block simply
// runs.

#include <cstdint>
#include <exception>
#include <string_view>

#include "test_runner/call_site.hpp"

namespace test_runner::detail {

enum class SectionEntry : std::uint8_t { skipped, entered, untracked };

// Whether the section named `name`, written at `file`:`line`, runs in this
// run of the body; one entered must be left with leave_section.
[[nodiscard]] SectionEntry enter_section(std::string_view name, const char* file,
                                         std::uint_least32_t line);
// `unwinding`: left by an exception.
void leave_section(bool unwinding) noexcept;

class Section {
  public:
    Section(std::string_view name, CallSite site)
        : entry_(enter_section(name, site.file_name(), site.line())) {}
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    ~Section() {
        if (entry_ == SectionEntry::entered) {
            leave_section(std::uncaught_exceptions() > uncaught_);
        }
    }

    [[nodiscard]] bool skipped() const noexcept { return entry_ == SectionEntry::skipped; }

  private:
    int uncaught_ = std::uncaught_exceptions();
    SectionEntry entry_;
};

}  // namespace test_runner::detail

#define TEST_RUNNER_SECTION_CONCAT_INNER_(a, b) a##b
#define TEST_RUNNER_SECTION_CONCAT_(a, b) TEST_RUNNER_SECTION_CONCAT_INNER_(a, b)
#define TEST_RUNNER_SECTION_VARIABLE_ TEST_RUNNER_SECTION_CONCAT_(test_runner_section_, __LINE__)

// A section named `name` (a string) of the enclosing test; the block that
// follows is its code. The `else` makes a stray `else` after the block an
// error, never code of the section.
#define TEST_RUNNER_SECTION(name)                                           \
    if (const ::test_runner::detail::Section TEST_RUNNER_SECTION_VARIABLE_{ \
            name, ::test_runner::CallSite::current()};                      \
        TEST_RUNNER_SECTION_VARIABLE_.skipped()) {                          \
    } else
