#include "formats/junit_file.hpp"

#include <cerrno>
#include <cstring>
#include <random>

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

}  // namespace

JunitFileReporter::JunitFileReporter(std::string path, bool show_output)
    : path_(std::move(path)), junit_(report_, show_output) {
    std::random_device random;
    for (int i = 0; i < attempts && !file_; ++i) {
        temporary_ = temporary_name(path_, random);
        errno = 0;
        // "x": never reuse, and never follow, a file that is already there.
        file_.reset(std::fopen(temporary_.c_str(), "wbx"));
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

JunitFileReporter::~JunitFileReporter() {
    if (!temporary_.empty()) {
        file_.reset();
        std::remove(temporary_.c_str());
    }
}

void JunitFileReporter::fail(int error) const {
    throw IoError("cannot write the JUnit report to `" + utf8_lossy(path_) +
                  "`: " + std::strerror(error));
}

void JunitFileReporter::on_run_start(const RunStart& start) {
    junit_.on_run_start(start);
}

void JunitFileReporter::on_result(const CompletedTest& test, const RunState& state) {
    junit_.on_result(test, state);
}

void JunitFileReporter::on_run_finish(const RunState& state) {
    junit_.on_run_finish(state);
    const std::string& text = report_.text;
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file_.get()) == text.size();
    const int write_error = errno;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!written || !closed) {
        fail(write_error != 0 ? write_error : (errno != 0 ? errno : EIO));
    }
    errno = 0;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail(errno != 0 ? errno : EIO);
    }
    temporary_.clear();
}

}  // namespace test_runner
