#pragma once

// The runner's side of the checks that keep going (expect_eq and the like).
//
// A failed check is recorded in the check log of the test its thread works
// for: the test's own thread, and every thread the test starts (and the
// threads those start), the way capture and crashes already follow them.
// The runner collects the log when the body ends. A check that fails later,
// on a thread the test left running, or on a thread that works for no test,
// belongs to no result: it is written to standard error instead, and never
// reaches another test's log (logs are pooled and never freed, and a
// generation tells a thread holding an old one that its test is over).

#include <cstdint>
#include <string>
#include <vector>

#include "test_runner/call_site.hpp"

namespace test_runner {

struct RecordedCheck {
    std::string message;  // with its context lines
    SourcePosition position;
};

struct CheckLog;

// A test's log as a thread holds it: passed on to the threads it starts, and
// read by the runner when a crash or a time limit ends the test.
struct CheckOwner {
    CheckLog* log = nullptr;
    std::uint64_t generation = 0;
};

// While alive, failed checks of the calling thread, and of the threads it
// starts, go to one test's log. Opens a fresh log, or joins the one a scope
// further out opened on this same thread (the runner opens one around the
// whole test, so that the ending of the process can read it; the body's own
// scope then shares it). The scope that opened the log closes it.
class CheckScope {
  public:
    CheckScope();
    CheckScope(const CheckScope&) = delete;
    CheckScope& operator=(const CheckScope&) = delete;
    ~CheckScope();

    // The failed checks recorded so far, in order; the log forgets them.
    [[nodiscard]] std::vector<RecordedCheck> take() const;
    [[nodiscard]] CheckOwner owner() const { return owner_; }

  private:
    CheckOwner owner_;
    CheckOwner previous_;
    bool previous_own_ = false;
    bool opened_ = false;
};

// Records a failed check for the test the calling thread works for.
void record_check(RecordedCheck check);

// Whether the calling thread is a test's own (the one its log was opened
// on), not a thread a test started nor one that works for no test.
[[nodiscard]] bool on_test_thread();

// Whether a check of the test the calling thread works for has failed.
[[nodiscard]] bool current_test_has_failed();

// The log the calling thread records into (none: a null log), for a thread
// it starts; and, on that new thread, taking it over.
[[nodiscard]] CheckOwner current_check_owner();
void adopt_check_owner(const CheckOwner& owner);

// A copy of the checks recorded so far in `owner`'s log, read from another
// thread while the test may still run or is stopped in a crash: empty when
// the log has moved on, or when its lock stays held (a thread stopped
// inside a check).
[[nodiscard]] std::vector<RecordedCheck> checks_so_far(const CheckOwner& owner);

namespace detail {
// "an exception of type `int`, which is not a std::exception": the escaped
// exception a handler caught as `...`, named by its type when the ABI
// tells it. Called inside that handler.
[[nodiscard]] std::string non_standard_exception();
}  // namespace detail

}  // namespace test_runner
