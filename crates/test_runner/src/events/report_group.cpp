/*
 * Fans each reporter event out to the members in the order they were added. The event methods wrap
 * the matching reporter call in a lambda for `deliver`, which skips members already marked failed
 * and marks those that throw. `close_standing` reads the same flags, so it can follow an event
 * that ended in an exception.
 */
#include "events/report_group.hpp"

#include <exception>

namespace test_runner {

template <class Event>
void ReportGroup::deliver(const Event& event) {
    std::exception_ptr first;
    for (Member& member : members_) {
        if (member.failed) {
            continue;
        }
        try {
            event(*member.reporter);
        } catch (...) {
            member.failed = true;
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    // Thrown only after the loop: if the second of three members throws, the third still gets this
    // event, and the next one goes to the first and third.
    if (first) {
        std::rethrow_exception(first);
    }
}

void ReportGroup::on_run_start(const RunStart& start) {
    deliver([&](Reporter& reporter) { reporter.on_run_start(start); });
}

void ReportGroup::on_test_start(const TestDescriptor& test) {
    deliver([&](Reporter& reporter) { reporter.on_test_start(test); });
}

void ReportGroup::on_timeout(const TestDescriptor& test) {
    deliver([&](Reporter& reporter) { reporter.on_timeout(test); });
}

void ReportGroup::on_test_placement(const TestDescriptor& test, const TestPlacement& placement) {
    deliver([&](Reporter& reporter) { reporter.on_test_placement(test, placement); });
}

void ReportGroup::on_result(const CompletedTest& test, const RunState& state) {
    deliver([&](Reporter& reporter) { reporter.on_result(test, state); });
}

void ReportGroup::on_run_finish(const RunState& state) {
    // Marked before delivery, which may throw, so that a later `close_standing` sends no member a
    // second finish.
    for (Member& member : members_) {
        member.finished = true;
    }
    deliver([&](Reporter& reporter) { reporter.on_run_finish(state); });
}

void ReportGroup::on_listing(const Listing& listing) {
    deliver([&](Reporter& reporter) { reporter.on_listing(listing); });
}

void ReportGroup::close_standing(const RunState& state) noexcept {
    for (Member& member : members_) {
        if (!member.closes_always || member.failed || member.finished) {
            continue;
        }
        member.finished = true;
        try {
            member.reporter->on_run_finish(state);
        } catch (...) {
            member.failed = true;
        }
    }
}

}  // namespace test_runner
