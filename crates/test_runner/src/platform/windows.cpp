// Windows implementation of the platform seam.

#include <fcntl.h>
#include <io.h>
#include <pthread.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/console.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/windows_text.hpp"

namespace test_runner::platform {

bool stdout_is_terminal() {
    // A console, not merely a character device: the C runtime's _isatty is
    // true for NUL too.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

namespace {

class WindowsConsole final : public ConsoleAttributes {
  public:
    WindowsConsole(HANDLE console, WORD attributes) : console_(console), initial_(attributes) {}

    void set_foreground(std::int32_t colour) override {
        // Terminal colour numbers count red, green, blue as bits 0, 1, 2;
        // the console's attributes count them as bits 2, 1, 0.
        WORD foreground = 0;
        if ((colour & 1) != 0) {
            foreground |= FOREGROUND_RED;
        }
        if ((colour & 2) != 0) {
            foreground |= FOREGROUND_GREEN;
        }
        if ((colour & 4) != 0) {
            foreground |= FOREGROUND_BLUE;
        }
        if ((colour & 8) != 0) {
            foreground |= FOREGROUND_INTENSITY;
        }
        constexpr WORD foreground_bits =
            FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;
        SetConsoleTextAttribute(console_,
                                static_cast<WORD>((initial_ & ~foreground_bits) | foreground));
    }

    void restore() override { SetConsoleTextAttribute(console_, initial_); }

  private:
    HANDLE console_;
    WORD initial_;
};

}  // namespace

char path_list_separator() {
    return ';';
}

std::unique_ptr<ConsoleAttributes> standard_output_console() {
    // Only a console has a screen buffer: on a pipe or a file this fails.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (out == nullptr || out == INVALID_HANDLE_VALUE ||
        GetConsoleScreenBufferInfo(out, &info) == 0) {
        return nullptr;
    }
    return std::make_unique<WindowsConsole>(out, info.wAttributes);
}

std::optional<std::string> read_file(const std::string& path) {
    // Only regular files of a sane size: a pipe or device named by the
    // environment must not block or exhaust the runner. Read as bytes: a
    // terminal description holds 0x1A, where text mode stops.
    constexpr std::size_t max_size = 1 << 20;
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    LARGE_INTEGER size{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) != 0 &&
        size.QuadPart >= 0 && static_cast<std::uint64_t>(size.QuadPart) <= max_size) {
        std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
        std::size_t done = 0;
        while (done < content.size()) {
            DWORD n = 0;
            if (ReadFile(file, content.data() + done, static_cast<DWORD>(content.size() - done), &n,
                         nullptr) == 0 ||
                n == 0) {
                break;
            }
            done += n;
        }
        content.resize(done);
        bytes = std::move(content);
    }
    CloseHandle(file);
    return bytes;
}

void unset_environment_variable(std::string_view name) {
    // An empty value removes the variable, from the C runtime's copy and the
    // system's both.
    _putenv_s(std::string(name).c_str(), "");
}

void ignore_broken_pipe() {
    // A write to a closed pipe fails with an error here already.
}

void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

// The C library's number for a system error, for messages made with
// strerror as on POSIX.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

std::FILE* create_new_file(const std::string& path) {
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
    }
    return file;
}

bool replace_file(const std::string& from, const std::string& to) {
    // rename() will not replace an existing file here.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    errno = errno_of(GetLastError());
    return false;
}

std::string native_path(std::string_view path) {
    std::string native(path);
    for (char& c : native) {
        if (c == '/') {
            c = '\\';
        }
    }
    return native;
}

namespace {

void* thread_entry(void* arg) {
    (void)use_signal_stack(nullptr, 0);
    auto* start = static_cast<ThreadStart*>(arg);
    start->entry(start);
    return nullptr;
}

}  // namespace

// A thread that ends here (ExitThread) does not unwind.
void rethrow_thread_end() {}

bool start_detached_thread(std::size_t stack_size, ThreadStart* start) {
    // Through the threads library std::thread uses, not _beginthreadex, so
    // that the runner's threads and those a test starts get the same
    // per-thread set-up (thread_local storage, the library's keys).
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attr, stack_size);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &thread_entry, start);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

void name_this_thread(std::string_view name) {
    // Looked up, not linked: older systems have no thread descriptions, and
    // a thread without a name still runs.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel == nullptr ? nullptr
                                 : reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(
                                       GetProcAddress(kernel, "SetThreadDescription")));
    }();
    if (set_description != nullptr) {
        (void)set_description(GetCurrentThread(), wide(name).c_str());
    }
}

std::string_view kept_thread_name(std::string_view name) {
    // A thread description has no length limit worth the name.
    return name;
}

std::int64_t process_id() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

void exit_now(int status) {
    std::_Exit(status);
}

}  // namespace test_runner::platform
