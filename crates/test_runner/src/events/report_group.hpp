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
// finishes the report files still open with the results known so far: a
// console that cannot be written (a closed pipe, a test closing fd 1) still
// leaves the JUnit and log files whole.
class ReportGroup final : public Reporter {
  public:
    // Whether a report is finished by `close_standing`: a file, whose
    // reader wants a whole document, is; the console is not, as a summary
    // printed after the run stopped would tell a result it never had.
    enum class Closing { only_at_run_finish, always };

    void add(Reporter& reporter, Closing closing = Closing::only_at_run_finish) {
        members_.push_back(Member{&reporter, closing == Closing::always});
    }

    void on_run_start(const RunStart& start) override;
    void on_test_start(const TestDescriptor& test) override;
    void on_timeout(const TestDescriptor& test) override;
    void on_test_placement(const TestDescriptor& test, const TestPlacement& placement) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    void on_run_finish(const RunState& state) override;
    void on_listing(const Listing& listing) override;

    // Sends the run finish to every report added with Closing::always that
    // has neither failed nor finished. Further failures go unreported: the
    // run has already stopped with one.
    void close_standing(const RunState& state) noexcept;

  private:
    struct Member {
        Reporter* reporter;
        bool closes_always = false;
        bool failed = false;
        bool finished = false;
    };
    template <class Event>
    void deliver(const Event& event);

    std::vector<Member> members_;
};

}  // namespace test_runner
