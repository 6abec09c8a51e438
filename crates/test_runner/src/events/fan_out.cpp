/*
 * Passes each run event to every reporter in reporters_, one after another in list order, with the
 * same arguments. The calls are made directly, so an event returns to its caller only after the
 * last reporter has handled it.
 */
#include "test_runner/reporter.hpp"

namespace test_runner {

void FanOutReporter::on_run_start(const RunStart& start) {
    // The pointers are used unchecked, so the list must hold no null; an empty list makes the
    // event do nothing.
    for (Reporter* reporter : reporters_) {
        reporter->on_run_start(start);
    }
}

void FanOutReporter::on_test_start(const TestDescriptor& test) {
    for (Reporter* reporter : reporters_) {
        reporter->on_test_start(test);
    }
}

void FanOutReporter::on_timeout(const TestDescriptor& test) {
    for (Reporter* reporter : reporters_) {
        reporter->on_timeout(test);
    }
}

void FanOutReporter::on_test_placement(const TestDescriptor& test, const TestPlacement& placement) {
    for (Reporter* reporter : reporters_) {
        reporter->on_test_placement(test, placement);
    }
}

void FanOutReporter::on_result(const CompletedTest& test, const RunState& state) {
    for (Reporter* reporter : reporters_) {
        reporter->on_result(test, state);
    }
}

void FanOutReporter::on_run_finish(const RunState& state) {
    for (Reporter* reporter : reporters_) {
        reporter->on_run_finish(state);
    }
}

void FanOutReporter::on_listing(const Listing& listing) {
    for (Reporter* reporter : reporters_) {
        reporter->on_listing(listing);
    }
}

}  // namespace test_runner
