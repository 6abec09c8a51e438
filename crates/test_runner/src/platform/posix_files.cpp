// POSIX (Linux) implementation of the files part of the platform seam.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.hpp"

namespace test_runner::platform {

// Creates a file that has no name yet, and later gives it one. It is opened in the target's own
// directory because a hard link cannot cross file systems. Until it is linked, closing the stream
// discards it. Naming leaves the stream open for the caller, and failures leave their reason in
// errno.
std::FILE* create_unnamed_file_beside(const std::string& path) {
#if defined(O_TMPFILE)
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A bare "report.xml" has an empty parent path, which open would reject.
    if (directory.empty()) {
        directory = ".";
    }
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* const file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
#else
    (void)path;
    errno = EOPNOTSUPP;
    return nullptr;
#endif
}

bool name_unnamed_file(std::FILE* file, const std::string& path) {
    // Buffered bytes must reach the file before its name makes it visible.
    if (std::fflush(file) != 0) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(file));
    // linkat never replaces an existing name; it fails with EEXIST instead.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    // Something took the name meanwhile: a name of our own beside it, then
    // renamed over it in one step.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // For "a.xml" in process 42 this gives "a.xml.tmp-42-0", then "a.xml.tmp-42-1" if that is
        // taken.
        const std::string beside =
            path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, beside.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (::rename(beside.c_str(), path.c_str()) == 0) {
                return true;
            }
            const int error = errno;
            ::unlink(beside.c_str());
            errno = error;
            return false;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

}  // namespace test_runner::platform
