/*
 * Creates, timestamps and removes the marker files of a test engine, and makes their paths
 * absolute. Both kinds of marker are created through create_or_keep, which throws ReportFileError
 * when opening or closing fails; later failures to set the time or remove the file are ignored.
 */
#include "engine/engine_files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "terminal/output.hpp"
#include "text/utf8.hpp"

namespace test_runner {

namespace {

// Opens `path` for appending (creating it), so existing content survives.
void create_or_keep(const std::string& path, std::string_view what) {
    // Standard C does not promise that fopen sets errno, so it is cleared first, and a failure
    // that leaves it at 0 is reported as EIO.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr || std::fclose(file) != 0) {
        throw ReportFileError("cannot create the " + std::string(what) + " `" + utf8_lossy(path) +
                              "`: " + std::strerror(errno != 0 ? errno : EIO));
    }
}

}  // namespace

void make_path_absolute(std::optional<std::string>& path) {
    if (!path) {
        return;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
    if (!error) {
        *path = absolute.string();
    }
}

void make_engine_paths_absolute(EngineProtocol& engine) {
    make_path_absolute(engine.shard_status_file);
    make_path_absolute(engine.premature_exit_file);
    make_path_absolute(engine.xml_output_file);
}

void touch_shard_status_file(const std::string& path) {
    create_or_keep(path, "shard status file");
    std::error_code ignored;
    // Opening for append writes nothing, so the time of an existing file has to be set explicitly.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ignored);
}

PrematureExitMarker::PrematureExitMarker(std::optional<std::string> path) : path_(std::move(path)) {
    if (path_) {
        create_or_keep(*path_, "premature exit file");
    }
}

PrematureExitMarker::~PrematureExitMarker() {
    // Without a path the object created nothing and removes nothing.
    if (path_) {
        std::remove(path_->c_str());
    }
}

}  // namespace test_runner
