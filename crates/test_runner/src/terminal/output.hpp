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

// A report file of the run's own (the JUnit file, the trace) could not be
// written. Its message says which file and why, and stands alone: the run
// ends with "error: " + what(), since nothing was being listed.
class ReportFileError : public IoError {
  public:
    using IoError::IoError;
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

// Passes bytes on to `inner` but holds back the flushes its writers ask for
// until `release`: a console that is not a terminal then gets its lines in
// blocks, one write for many, with the same bytes in the same order (they
// wait in `inner`'s buffer). Whoever owns it releases it before anything
// that must follow those lines.
class HeldFlushSink final : public OutputSink {
  public:
    explicit HeldFlushSink(OutputSink& inner) : inner_(inner) {}
    void write(std::string_view bytes) override {
        held_ = true;
        inner_.write(bytes);
    }
    void flush() override { held_ = true; }
    // Flushes `inner` if anything was written or flushed since the last
    // release.
    void release() {
        if (held_) {
            held_ = false;
            inner_.flush();
        }
    }

  private:
    OutputSink& inner_;
    bool held_ = false;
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
