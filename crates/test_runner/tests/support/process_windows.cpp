#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/windows_text.hpp"
#include "support/process.hpp"
#include "test_runner/assert.hpp"

namespace test_support {
namespace {

using test_runner::platform::narrow;
using test_runner::platform::quoted_argument;
using test_runner::platform::wide;

// A clean environment as on POSIX, plus what a Windows program needs to
// start at all (the system's directories, a place for temporary files).
std::wstring child_environment(const ProcessOptions& options) {
    std::map<std::string, std::string> vars;
    for (const char* keep :
         {"PATH", "HOME", "TEST_ISOLATE", "SYSTEMROOT", "WINDIR", "TEMP", "TMP", "USERPROFILE"}) {
        if (const char* value = std::getenv(keep)) {
            vars[keep] = value;
        }
    }
    for (const auto& [name, value] : options.env) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::wstring block;
    for (const auto& [name, value] : vars) {
        block += wide(name + "=" + value);
        block += L'\0';
    }
    block += L'\0';
    return block;
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("run_process: " + what + " failed (error " +
                             std::to_string(GetLastError()) + ")");
}

void drain(HANDLE pipe, std::string& into) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) {
        into.append(buffer, n);
    }
    CloseHandle(pipe);
}

ProcessResult run_until(const std::string& executable, const std::vector<std::string>& args,
                        const ProcessOptions& options,
                        std::optional<std::chrono::milliseconds> deadline) {
    // A cross build's tests know the build machine's own programs (cmake,
    // ctest) by their paths there; under Wine they would appear to run and
    // end at once with status 0, passing nothing through.
    if (!executable.ends_with(".exe")) {
        test_runner::skip("runs `" + executable + "`, which this Windows build cannot start");
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (CreatePipe(&out_read, &out_write, &inherit, 0) == 0 ||
        CreatePipe(&err_read, &err_write, &inherit, 0) == 0) {
        fail("CreatePipe");
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE out_target = out_write;
    if (options.stdout_path) {
        out_target = CreateFileW(wide(*options.stdout_path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out_target == INVALID_HANDLE_VALUE) {
            fail("opening " + *options.stdout_path);
        }
    }
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);

    std::wstring command_line = quoted_argument(wide(executable));
    for (const std::string& arg : args) {
        command_line += L' ';
        command_line += quoted_argument(wide(arg));
    }
    std::wstring environment = child_environment(options);
    const std::wstring directory =
        options.working_directory ? wide(*options.working_directory) : std::wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out_target;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    const BOOL created =
        CreateProcessW(wide(executable).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(),
                       options.working_directory ? directory.c_str() : nullptr, &startup, &process);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (out_target != out_write) {
        CloseHandle(out_target);
    }
    if (in != INVALID_HANDLE_VALUE) {
        CloseHandle(in);
    }
    if (created == 0) {
        CloseHandle(out_read);
        CloseHandle(err_read);
        throw std::runtime_error("run_process: cannot start " + executable);
    }
    CloseHandle(process.hThread);

    ProcessResult result;
    // Both pipes are read at once: a child writing much to one while we
    // wait on the other would block for ever.
    std::thread out_reader(&drain, out_read, std::ref(result.out));
    std::thread err_reader(&drain, err_read, std::ref(result.err));
    const DWORD wait_ms =
        deadline ? static_cast<DWORD>(deadline->count()) : static_cast<DWORD>(INFINITE);
    if (WaitForSingleObject(process.hProcess, wait_ms) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        result.deadline_passed = true;
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    out_reader.join();
    err_reader.join();
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    result.status = static_cast<int>(status);
    return result;
}

}  // namespace

ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    return run_until(executable, args, options, std::nullopt);
}

ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args,
                          const ProcessOptions& options, std::chrono::milliseconds deadline) {
    return run_until(executable, args, options, deadline);
}

std::string require_tool(std::string_view tool, std::string_view package) {
    // A Windows program under Wine cannot run the build machine's tools, so
    // a test that needs one is skipped, saying so; CI checks the Windows
    // programs' output with the tool on the Linux side instead. Natively the
    // tool is looked for as Windows looks for programs.
    wchar_t found[MAX_PATH];
    const std::wstring name = wide(std::string(tool) + ".exe");
    if (SearchPathW(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr) != 0) {
        return narrow(found);
    }
    test_runner::skip("needs `" + std::string(tool) + "` (package " + std::string(package) +
                      "), which this Windows build cannot run");
}

}  // namespace test_support
