#include "formats/log_file.hpp"

#include <cerrno>
#include <cstring>

#include "text/numbers.hpp"

namespace test_runner {

namespace {
std::FILE* open_for_writing(const std::string& path) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw IoError(std::strerror(errno != 0 ? errno : EIO));
    }
    return file;
}

std::string result_text(const CompletedTest& test) {
    switch (test.result.kind) {
        case ResultKind::ok:
            return "ok";
        case ResultKind::failed:
            return "failed";
        case ResultKind::failed_with_message:
            return "failed: " + test.result.message;
        case ResultKind::ignored:
            return test.desc.ignore_message ? "ignored: " + std::string(*test.desc.ignore_message)
                                            : "ignored";
        case ResultKind::time_limit_exceeded:
            return "failed (time limit exceeded)";
    }
    return "failed";
}
}  // namespace

LogFile::LogFile(const std::string& path) : file_(open_for_writing(path)), sink_(file_.get()) {}

void LogFile::write_result(const CompletedTest& test) {
    std::string line = result_text(test);
    line += ' ';
    line += test.desc.name;
    if (test.exec_time) {
        line += " <" + seconds_fixed(*test.exec_time, 3) + "s>";
    }
    line += '\n';
    sink_.write(line);
    sink_.flush();
}

}  // namespace test_runner
