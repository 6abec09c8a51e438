#include "support/files.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_runner/assert.hpp"

namespace test_support {

TempDir::TempDir() {
    // A test engine hands each test a private scratch directory.
    const char* engine_dir = std::getenv("TEST_TMPDIR");
    const std::filesystem::path base = engine_dir != nullptr && *engine_dir != '\0'
                                           ? std::filesystem::path(engine_dir)
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "runner_test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        test_runner::fail("cannot create a temporary directory from " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, std::string_view bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        test_runner::fail("cannot write " + path);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        test_runner::fail("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
