#include "formats/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "terminal/output.hpp"
#include "text/utf8.hpp"

namespace test_runner {

namespace {

constexpr int attempts = 16;

// A fresh name beside `path`: the rename into place must not cross file
// systems, or it would stop being atomic.
std::string temporary_name(const std::string& path, std::random_device& random) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = path + ".tmp-";
    for (int i = 0; i < 8; ++i) {
        name += digits[random() % 16];
    }
    return name;
}

// Follows `path` through any symlinks to the name they finally resolve to,
// which need not exist yet. Returns ELOOP for a chain that does not end.
std::filesystem::path final_target(const std::string& path, int& error) {
    namespace fs = std::filesystem;
    constexpr int max_links = 40;
    fs::path target = path;
    for (int links = 0;; ++links) {
        std::error_code status_error;
        if (!fs::is_symlink(fs::symlink_status(target, status_error))) {
            return target;
        }
        std::error_code read_error;
        const fs::path next = fs::read_symlink(target, read_error);
        if (read_error || links == max_links) {
            error = read_error ? read_error.value() : ELOOP;
            return target;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

}  // namespace

WholeFile::WholeFile(std::string path, std::string_view what)
    : path_(std::move(path)), what_(what) {
    namespace fs = std::filesystem;
    int link_error = 0;
    target_ = final_target(path_, link_error).string();
    if (link_error != 0) {
        fail(link_error);
    }
    std::error_code status_error;
    const fs::file_status status = fs::status(target_, status_error);
    if (fs::is_directory(status)) {
        fail(EISDIR);
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A FIFO or a device cannot be replaced, and need not be: it is
        // read as it is written, so a half report is no worse there.
        errno = 0;
        file_.reset(std::fopen(target_.c_str(), "wb"));
        if (!file_) {
            fail(errno != 0 ? errno : EIO);
        }
        return;
    }
    // An earlier report in this place (a previous run's, an earlier
    // round's) must not stand for this run if it ends abruptly.
    if (fs::is_regular_file(status)) {
        std::error_code ignored;
        fs::remove(target_, ignored);
    }
    errno = 0;
    file_.reset(platform::create_unnamed_file_beside(target_));
    if (file_) {
        unnamed_ = true;
        return;
    }
    std::random_device random;
    for (int i = 0; i < attempts && !file_; ++i) {
        temporary_ = temporary_name(target_, random);
        errno = 0;
        // Never reuse, and never follow, a file that is already there.
        file_.reset(platform::create_new_file(temporary_));
        if (!file_ && errno != EEXIST) {
            break;
        }
    }
    if (!file_) {
        const int error = errno != 0 ? errno : EIO;
        temporary_.clear();
        fail(error);
    }
}

WholeFile::~WholeFile() {
    if (!temporary_.empty()) {
        file_.reset();
        std::remove(temporary_.c_str());
    }
}

void WholeFile::fail(int error) const {
    throw ReportFileError("cannot write " + what_ + " to `" + utf8_lossy(path_) +
                          "`: " + std::strerror(error));
}

void WholeFile::commit(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file_.get()) == text.size();
    const int write_error = errno;
    if (unnamed_) {
        // Named only once whole: until then there is nothing to leave behind.
        int error = written ? 0 : (write_error != 0 ? write_error : EIO);
        if (error == 0 && !platform::name_unnamed_file(file_.get(), target_)) {
            error = errno != 0 ? errno : EIO;
        }
        const bool closed = std::fclose(file_.release()) == 0;
        if (error == 0 && !closed) {
            error = errno != 0 ? errno : EIO;
        }
        if (error != 0) {
            fail(error);
        }
        return;
    }
    const bool closed = std::fclose(file_.release()) == 0;
    if (!written || !closed) {
        fail(write_error != 0 ? write_error : (errno != 0 ? errno : EIO));
    }
    if (temporary_.empty()) {
        return;  // written in place
    }
    errno = 0;
    if (!platform::replace_file(temporary_, target_)) {
        fail(errno != 0 ? errno : EIO);
    }
    temporary_.clear();
}

}  // namespace test_runner
