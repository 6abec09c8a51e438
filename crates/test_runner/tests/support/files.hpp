#pragma once

// Scratch files for tests that hand paths to the code or to a child process.

#include <string>
#include <string_view>

namespace test_support {

// A fresh directory under TEST_TMPDIR when set, else under the system's
// temporary directory; removed with everything in it when this goes away.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes `bytes` to `path`, creating missing parent directories; fails the
// test when that is not possible.
void write_file(const std::string& path, std::string_view bytes);

// The whole content of `path`; fails the test when it cannot be read.
[[nodiscard]] std::string read_file(const std::string& path);

}  // namespace test_support
