#pragma once

#include <string>
#include <string_view>

#include "terminal/output.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// How a test name splits into a JUnit class and test name, by test kind.
struct JunitName {
    std::string class_name;
    std::string name;
};
[[nodiscard]] JunitName junit_name(const TestDescriptor& test);

// The JUnit XML report: the declaration at run start, then the whole report
// as one line at run finish, its test cases in completion order. It has no
// listing of its own: `--list` lists as the pretty format does.
class JunitReporter final : public Reporter {
  public:
    JunitReporter(OutputSink& out, bool show_output) : out_(out), show_output_(show_output) {}

    void on_run_start(const RunStart& start) override;
    void on_result(const CompletedTest& test, const RunState& state) override;
    void on_run_finish(const RunState& state) override;

  private:
    void append_not_run(const TestDescriptor& test, std::string_view message);

    OutputSink& out_;
    bool show_output_;
    std::string testcases_;  // elements of the tests completed so far
};

}  // namespace test_runner
