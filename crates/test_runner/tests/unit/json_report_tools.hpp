#pragma once

// Checks of the machine-readable reports with real parsers (jq for JSON,
// xmllint for XML), run as separate processes. Both tools are required: a
// missing one fails the test with a message naming the package to install.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"
#include "test_runner/assert.hpp"

namespace report_tools {

// Full path of `tool` found on PATH; fails the test when it is not there.
inline std::string require_tool(std::string_view tool) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        const std::string candidate = std::string(dir) + "/" + std::string(tool);
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    test_runner::fail(std::string(tool) + " is required by this test but was not found on PATH" +
                      " (install the Debian package " +
                      std::string(tool == "xmllint" ? "libxml2-utils" : tool) + ")");
}

// A file holding `text`, removed when the value goes out of scope. `tag`
// keeps the names of checks running at the same time apart.
class TempFile {
  public:
    TempFile(std::string_view tag, std::string_view text)
        : path_(std::filesystem::temp_directory_path() /
                ("report_check_" + std::to_string(getpid()) + "_" + std::string(tag))) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// Runs jq with `args` over `input`; fails unless jq exits with 0.
inline std::string jq(std::string_view tag, std::string_view input,
                      const std::vector<std::string>& args) {
    const std::string tool = require_tool("jq");
    const TempFile file(tag, input);
    std::vector<std::string> all = args;
    all.push_back(file.path());
    const test_support::ProcessResult result = test_support::run_process(tool, all);
    if (result.status != 0) {
        test_runner::fail("jq rejected the JSON (status " + std::to_string(result.status) +
                          "): " + result.err + "\n--- input\n" + std::string(input));
    }
    return result.out;
}

// Fails unless every line of `stream` is one JSON object by itself.
inline void check_json_lines(std::string_view tag, std::string_view stream) {
    if (stream.empty() || stream.back() != '\n') {
        test_runner::fail("JSON stream does not end with a line break:\n" + std::string(stream));
    }
    std::size_t start = 0;
    std::size_t index = 0;
    while (start < stream.size()) {
        const std::size_t end = stream.find('\n', start);
        const std::string_view line = stream.substr(start, end - start);
        // One value per line, and it is an object: jq prints "object" once.
        const std::string kind =
            jq(std::string(tag) + "_" + std::to_string(index), line, {"-r", "type"});
        if (kind != "object\n") {
            test_runner::fail("line is not a single JSON object: " + std::string(line));
        }
        start = end + 1;
        ++index;
    }
}

// Fails unless `document` is well-formed XML; returns what xmllint printed
// for `args` (for example an --xpath query).
inline std::string xmllint(std::string_view tag, std::string_view document,
                           const std::vector<std::string>& args = {"--noout"}) {
    const std::string tool = require_tool("xmllint");
    const TempFile file(tag, document);
    std::vector<std::string> all = args;
    all.push_back(file.path());
    const test_support::ProcessResult result = test_support::run_process(tool, all);
    if (result.status != 0 || !result.err.empty()) {
        test_runner::fail("xmllint rejected the XML (status " + std::to_string(result.status) +
                          "): " + result.err + "\n--- document\n" + std::string(document));
    }
    return result.out;
}

}  // namespace report_tools
