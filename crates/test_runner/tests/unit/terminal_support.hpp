#pragma once

// Shared by the terminal tests: temporary directories, finding system tools
// and compiling terminal descriptions with `tic`.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"
#include "test_runner/assert.hpp"

namespace terminal_test {

// A fresh directory, removed with everything in it when this goes away.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "terminal-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            test_runner::fail("cannot create a temporary directory");
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline void write_file(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        test_runner::fail("cannot write " + path);
    }
}

// The absolute path of `tool` found through PATH; fails the test when the
// tool is not installed (it comes with the ncurses-bin package).
inline std::string require_tool(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        const std::string candidate = dir + "/" + tool;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    test_runner::fail("`" + tool + "` was not found on PATH; install the ncurses-bin package");
}

// Compiles terminfo `source` into the directory tree `dir` with tic.
inline void compile_description(const std::string& dir, std::string_view source) {
    const std::string source_path = dir + "/source.ti";
    write_file(source_path, source);
    const auto result =
        test_support::run_process(require_tool("tic"), {"-x", "-o", dir, source_path});
    if (result.status != 0) {
        test_runner::fail("tic failed (" + std::to_string(result.status) + "): " + result.err);
    }
}

inline std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        test_runner::fail("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes as C-style escapes, for readable failure messages.
inline std::string escaped(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xf]);
        }
    }
    return out;
}

}  // namespace terminal_test
