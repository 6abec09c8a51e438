// Windows implementation of the files part of the platform seam: no file
// without a name here, so report files keep a named temporary file beside
// their target until they are complete.

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.hpp"

namespace test_runner::platform {

std::FILE* create_unnamed_file_beside(const std::string& /*path*/) {
    errno = ENOSYS;
    return nullptr;
}

bool name_unnamed_file(std::FILE* /*file*/, const std::string& /*path*/) {
    errno = ENOSYS;
    return false;
}

}  // namespace test_runner::platform
