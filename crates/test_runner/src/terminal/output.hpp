#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test_runner {

// Writing the report failed; ends the run with "error: io error when
// listing tests: " + what().
class IoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a formatter's bytes go. Implementations throw IoError on failure.
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() {}
};

// Collects bytes in memory, for tests and for assembling a line.
class StringSink final : public OutputSink {
  public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// Writes to a stdio stream (standard output, or an opened log file).
class FileSink final : public OutputSink {
  public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void write(std::string_view bytes) override;
    void flush() override;

  private:
    std::FILE* file_;
};

}  // namespace test_runner
