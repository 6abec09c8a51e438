// POSIX (Linux) implementation of where the running executable is.

#include <filesystem>
#include <system_error>

#include "platform/self.hpp"

namespace test_runner::platform {

std::optional<std::string> executable_path() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return path.string();
}

}  // namespace test_runner::platform
