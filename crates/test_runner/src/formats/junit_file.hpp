#pragma once

#include <string>

#include "formats/junit.hpp"
#include "formats/whole_file.hpp"
#include "terminal/output.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// The JUnit report of a run written to a file (XML_OUTPUT_FILE), beside
// whatever the console shows, whole or not at all (see WholeFile): it is
// put in place at run finish.
class JunitFileReporter final : public Reporter {
  public:
    // Creates the temporary file (or opens the FIFO or device) at once, so a
    // path that cannot be written stops the run before any test starts.
    // Throws IoError.
    JunitFileReporter(std::string path, bool show_output);
    JunitFileReporter(const JunitFileReporter&) = delete;
    JunitFileReporter& operator=(const JunitFileReporter&) = delete;

    void on_run_start(const RunStart& start) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    // Writes the report and renames it into place. Throws IoError.
    void on_run_finish(const RunState& state) override;

  private:
    WholeFile file_;
    StringSink report_;
    JunitReporter junit_;
};

}  // namespace test_runner
