#include "terminal/output.hpp"

#include <cerrno>
#include <cstring>

namespace test_runner {

namespace {
[[noreturn]] void throw_io_error(int error) {
    throw IoError(std::strerror(error != 0 ? error : EIO));
}
}  // namespace

// A write a signal interrupted (EINTR) is taken up where it stopped: the
// handler of an interruption returns, and the run goes on to close its
// reports through this very console.
void FileSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        errno = 0;
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_);
        if (written == bytes.size()) {
            return;
        }
        const int error = errno;
        if (error != EINTR) {
            throw_io_error(error);
        }
        std::clearerr(file_);
        bytes.remove_prefix(written);
    }
}

void FileSink::flush() {
    for (;;) {
        errno = 0;
        if (std::fflush(file_) == 0 && std::ferror(file_) == 0) {
            return;
        }
        const int error = errno;
        std::clearerr(file_);
        if (error != EINTR) {
            throw_io_error(error);
        }
    }
}

}  // namespace test_runner
