#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace test_runner {

// A report file a reader sees either absent or whole. A file already there
// is removed when the run starts, so that a run that ends abruptly leaves no
// earlier report standing for it. The text goes to a file with no name yet
// in the same directory, named by `commit` (so an abrupt end leaves nothing
// behind), or where the system has no such files, to a temporary file
// renamed into place by `commit`. A symlink is written through: the file
// goes beside the file it finally names, and replaces that file. A FIFO or a device is opened and
// written as it is, never replaced; a directory is refused. Errors throw
// ReportFileError("cannot write WHAT to `PATH`: REASON").
class WholeFile {
  public:
    // Creates the temporary file (or opens the FIFO or device) at once, so a
    // path that cannot be written stops a run before any test starts.
    WholeFile(std::string path, std::string_view what);
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    // Removes the temporary file when nothing was committed.
    ~WholeFile();

    // Writes `text` and puts the file in place; once.
    void commit(std::string_view text);
    [[nodiscard]] bool committed() const { return !file_; }

  private:
    [[noreturn]] void fail(int error) const;

    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string path_;       // as given, for messages
    std::string what_;       // what the file holds, for messages
    std::string target_;     // the file replaced: path_, or what its symlinks name
    std::string temporary_;  // empty when the target is written directly
    bool unnamed_ = false;   // the file has no name until commit
    std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace test_runner
