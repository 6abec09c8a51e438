#include "terminal/output.hpp"

#include <cerrno>
#include <cstring>

namespace test_runner {

namespace {
[[noreturn]] void throw_io_error(int error) {
    throw IoError(std::strerror(error != 0 ? error : EIO));
}
}  // namespace

void FileSink::write(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        throw_io_error(errno);
    }
}

void FileSink::flush() {
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
        const int error = errno;
        std::clearerr(file_);
        throw_io_error(error);
    }
}

}  // namespace test_runner
