// Windows implementation of where the running executable is.

#include <windows.h>

#include <vector>

#include "platform/self.hpp"
#include "platform/windows_text.hpp"

namespace test_runner::platform {

// Asks Windows for the executable's path, doubling the buffer until it fits, and returns UTF-8, or
// nullopt on failure.
std::optional<std::string> executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return std::nullopt;
        }
        // A truncated path gives n equal to the buffer size, so only a smaller n is complete.
        if (n < buffer.size()) {
            return narrow(std::wstring_view(buffer.data(), n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace test_runner::platform
