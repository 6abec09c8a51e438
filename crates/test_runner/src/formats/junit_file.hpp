#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "formats/junit.hpp"
#include "terminal/output.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// The JUnit report of a run written to a file (XML_OUTPUT_FILE), beside
// whatever the console shows. It goes to a temporary file in the same
// directory, renamed into place at run finish, so a reader sees either no
// report or a whole one. A symlink is written through: the temporary file
// goes beside the file it finally names, and replaces that file. A FIFO or
// a device is opened and written as it is, never replaced; a directory is
// refused.
class JunitFileReporter final : public Reporter {
  public:
    // Creates the temporary file (or opens the FIFO or device) at once, so a
    // path that cannot be written stops the run before any test starts.
    // Throws IoError.
    JunitFileReporter(std::string path, bool show_output);
    JunitFileReporter(const JunitFileReporter&) = delete;
    JunitFileReporter& operator=(const JunitFileReporter&) = delete;
    // Removes the temporary file when the report was not completed.
    ~JunitFileReporter() override;

    void on_run_start(const RunStart& start) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    // Writes the report and renames it into place. Throws IoError.
    void on_run_finish(const RunState& state) override;

  private:
    [[noreturn]] void fail(int error) const;

    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string path_;       // as given, for messages
    std::string target_;     // the file replaced: path_, or what its symlinks name
    std::string temporary_;  // empty when the target is written directly
    std::unique_ptr<std::FILE, Close> file_;
    StringSink report_;
    JunitReporter junit_;
};

}  // namespace test_runner
