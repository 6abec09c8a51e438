#pragma once

// The run's own reports (the console, the report files, an executable's
// reporter) sent every event together, so that one which cannot be written
// does not take the others down with it.

#include <vector>

#include "test_runner/reporter.hpp"

namespace test_runner {

// Sends each event to every report in the order added. A report that throws
// is sent nothing more, while the others still get that event; the first
// exception is then rethrown, which ends the run. `close_standing` then
// finishes the reports still open with the results known so far: a console
// that cannot be written (a closed pipe, a test closing fd 1) still leaves
// the JUnit and log files whole.
class ReportGroup final : public Reporter {
  public:
    void add(Reporter& reporter) { members_.push_back(Member{&reporter}); }

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    void on_run_finish(const RunState& state) override;
    void on_listing(const Listing& listing) override;

    // Sends the run finish to every report that has neither failed nor
    // finished. Further failures go unreported: the run has already
    // stopped with one.
    void close_standing(const RunState& state) noexcept;

  private:
    struct Member {
        Reporter* reporter;
        bool failed = false;
        bool finished = false;
    };
    template <class Event>
    void deliver(const Event& event);

    std::vector<Member> members_;
};

}  // namespace test_runner
