/*
 * Gathers the run's JUnit report in memory by passing each event to an inner reporter, then
 * commits the text to the file in one piece.
 */
#include "formats/junit_file.hpp"

namespace test_runner {

JunitFileReporter::JunitFileReporter(std::string path, bool show_output)
    : file_(std::move(path), "the JUnit report"), junit_(report_, show_output) {}

void JunitFileReporter::on_run_start(const RunStart& start) {
    junit_.on_run_start(start);
}

void JunitFileReporter::on_result(const CompletedTest& test, const RunState& state) {
    junit_.on_result(test, state);
}

void JunitFileReporter::on_run_finish(const RunState& state) {
    if (file_.committed()) {
        return;  // already written
    }
    // Has to precede the commit, since this call completes report_.text.
    junit_.on_run_finish(state);
    file_.commit(report_.text);
}

}  // namespace test_runner
