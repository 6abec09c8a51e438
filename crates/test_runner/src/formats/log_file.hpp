#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "execution/events.hpp"
#include "terminal/output.hpp"

namespace test_runner {

// The plain log of `--logfile`: created (emptied) when the run or listing
// starts, one line per result or listed test.
class LogFile {
  public:
    // Throws IoError when the file cannot be created.
    explicit LogFile(const std::string& path);

    // "ok NAME", "failed: MESSAGE NAME", ... with " <0.012s>" when timed.
    void write_result(const CompletedTest& test);
    // Where a listing writes its lines.
    [[nodiscard]] OutputSink& sink() { return sink_; }

  private:
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Close> file_;
    FileSink sink_;
};

}  // namespace test_runner
