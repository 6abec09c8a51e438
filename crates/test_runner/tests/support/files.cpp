/*
 * Gives tests a scratch directory that lives as long as its `TempDir` object, and whole-file reads
 * and writes that fail the test on error. Files are opened in binary mode, so line ends pass
 * through unchanged.
 */
#include "support/files.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "test_runner/assert.hpp"

namespace test_support {

TempDir::TempDir() {
    // A test engine hands each test a private scratch directory.
    const char* engine_dir = std::getenv("TEST_TMPDIR");
    // An empty TEST_TMPDIR counts as unset; otherwise the base would be an empty, relative path.
    const std::filesystem::path base = engine_dir != nullptr && *engine_dir != '\0'
                                           ? std::filesystem::path(engine_dir)
                                           : std::filesystem::temp_directory_path();
#if defined(_WIN32)
    // No mkdtemp here: a fresh name is tried until one is free.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate = base / ("runner_test-" + std::to_string(random()));
        std::error_code error;
        // Returns false for a name already taken, so `path_` stays empty and the loop tries
        // another.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        test_runner::fail("cannot create a temporary directory in " + base.string());
    }
#else
    // `mkdtemp` replaces the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    std::string pattern = (base / "runner_test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        test_runner::fail("cannot create a temporary directory from " + pattern);
    }
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, std::string_view bytes) {
    std::error_code ignored;
    // An error here can be ignored: if the directory is really missing, opening the file fails and
    // the check below reports it.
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
