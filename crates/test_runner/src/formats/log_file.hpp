#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/output.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// The plain log of `--logfile`: created (emptied) when the run or listing
// starts, one line per result or listed test.
class LogFileReporter final : public Reporter {
  public:
    // Throws IoError when the file cannot be created.
    explicit LogFileReporter(const std::string& path);

    // "ok NAME", "failed: MESSAGE NAME", ... with " <0.012s>" when timed.
    void on_result(const CompletedTest& test, const RunState& state) override;
    // "test NAME" per listed test.
    void on_listing(const Listing& listing) override;

  private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file_;
    FileSink sink_;
};

}  // namespace test_runner
