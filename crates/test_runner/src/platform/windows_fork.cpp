// Windows implementation of running a piece of a test in a child process.
//
// There is no fork: the child is a fresh copy of the executable, started
// to run the same test alone (--exact, named by the calling thread, which
// carries its test's full name) with output uncaptured. Its test runs from
// the start; the death checks before the one being checked are taken as
// passed there (this process checked each in a child of its own), and the
// one being checked runs the callable, reports how it came back on a pipe
// of its own and ends the child. So a death check must run on its test's
// own thread, and what the test does before it is done again in the child.

#include <windows.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <thread>
#include <vector>

#include "platform/forked.hpp"
#include "platform/process.hpp"
#include "platform/windows_text.hpp"

namespace test_runner::platform {

namespace {

constexpr std::string_view role_variable = "TEST_RUNNER_DEATH_CHILD";
// What the child ends with after abort: the system's status for a program
// that ended itself abnormally, which exit cannot give by accident.
constexpr DWORD aborted_status = 0x40000015;

// Variables a run reads that would make the child's run more than one test
// run quietly: report files, sharding, isolation, repetition.
constexpr std::string_view dropped_variables[] = {
    "XML_OUTPUT_FILE",
    "TEST_TRACE_FILE",
    "TEST_PREMATURE_EXIT_FILE",
    "TEST_SHARD_STATUS_FILE",
    "TEST_SHARD_INDEX",
    "TEST_TOTAL_SHARDS",
    "TEST_ISOLATE",
    "TEST_RUNNER_ISOLATED_CHILD",
    "TESTBRIDGE_TEST_ONLY",
    "TEST_REPEAT",
    "TEST_RETRIES",
    "TEST_TAGS",
    "TEST_RUNNER_LIST_TAGS",
    "TEST_THREADS",
};

// Which of its test's death checks a thread is at. Every test runs on a
// fresh thread, so the count starts at 0 with each test.
thread_local unsigned death_checks_made = 0;

// In a child started here: which check it runs, and where its report goes.
struct ChildRole {
    unsigned check = 0;
    HANDLE report = nullptr;
};

std::optional<ChildRole> child_role() {
    static const std::optional<ChildRole> role = []() -> std::optional<ChildRole> {
        char value[64];
        const DWORD n =
            GetEnvironmentVariableA(std::string(role_variable).c_str(), value, sizeof value);
        if (n == 0 || n >= sizeof value) {
            return std::nullopt;
        }
        const std::string_view text(value, n);
        const std::size_t comma = text.find(',');
        ChildRole parsed;
        std::uintptr_t handle = 0;
        if (comma == std::string_view::npos ||
            std::from_chars(text.data(), text.data() + comma, parsed.check).ptr !=
                text.data() + comma ||
            std::from_chars(text.data() + comma + 1, text.data() + text.size(), handle).ptr !=
                text.data() + text.size()) {
            return std::nullopt;
        }
        parsed.report = reinterpret_cast<HANDLE>(handle);
        return parsed;
    }();
    return role;
}

[[noreturn]] void run_as_child(const ChildRole& role, const std::function<std::string()>& body) {
    // This child's ending is the callable's, not its run's.
    disarm_process_end();
    std::signal(SIGABRT, [](int) {
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), aborted_status);
    });
    const std::string report = body();
    std::fflush(nullptr);
    std::size_t done = 0;
    while (done < report.size()) {
        DWORD n = 0;
        if (WriteFile(role.report, report.data() + done, static_cast<DWORD>(report.size() - done),
                      &n, nullptr) == 0 ||
            n == 0) {
            break;
        }
        done += n;
    }
    // Ended at once, as a forked child would: the rest of the test, and the
    // run's own ending, are the parent's.
    TerminateProcess(GetCurrentProcess(), 0);
    for (;;) {
        Sleep(INFINITE);
    }
}

// The full name of the test running on this thread, from its description.
std::optional<std::string> this_threads_test() {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const auto get_description = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel == nullptr ? nullptr
                                 : reinterpret_cast<GetDescription>(reinterpret_cast<void (*)()>(
                                       GetProcAddress(kernel, "GetThreadDescription")));
    }();
    PWSTR description = nullptr;
    if (get_description == nullptr || FAILED(get_description(GetCurrentThread(), &description)) ||
        description == nullptr) {
        return std::nullopt;
    }
    std::string name = narrow(description);
    LocalFree(description);
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// This process's environment without `dropped_variables`, plus `extra`.
std::wstring child_environment(const std::wstring& extra) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::string text = narrow(entry);
        bool dropped = text.starts_with(std::string(role_variable) + "=");
        for (const std::string_view name : dropped_variables) {
            dropped = dropped || (text.size() > name.size() && text.starts_with(name) &&
                                  text[name.size()] == '=');
        }
        if (!dropped) {
            block += entry;
            block += L'\0';
        }
    }
    if (strings != nullptr) {
        FreeEnvironmentStringsW(strings);
    }
    block += extra;
    block += L'\0';
    block += L'\0';
    return block;
}

void drain(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) {
        into.append(buffer, n);
    }
    CloseHandle(pipe);
}

}  // namespace

ForkedEnd run_forked(const std::function<std::string()>& body) {
    const unsigned check = death_checks_made++;
    if (const std::optional<ChildRole> role = child_role()) {
        if (check < role->check) {
            ForkedEnd passed;
            passed.started = true;
            passed.checked_elsewhere = true;
            return passed;
        }
        run_as_child(*role, body);
    }

    ForkedEnd end;
    const std::optional<std::string> test = this_threads_test();
    if (!test) {
        return end;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE error_read = nullptr;
    HANDLE error_write = nullptr;
    HANDLE report_read = nullptr;
    HANDLE report_write = nullptr;
    if (CreatePipe(&error_read, &error_write, &inherit, 0) == 0) {
        return end;
    }
    if (CreatePipe(&report_read, &report_write, &inherit, 0) == 0) {
        CloseHandle(error_read);
        CloseHandle(error_write);
        return end;
    }
    SetHandleInformation(error_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(report_read, HANDLE_FLAG_INHERIT, 0);
    const HANDLE null_device =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);

    std::vector<wchar_t> self(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0 || n < self.size()) {
            break;
        }
        self.resize(self.size() * 2);
    }
    std::wstring command_line = quoted(self.data());
    for (const std::wstring& arg :
         {std::wstring(L"--exact"), wide(*test), std::wstring(L"--include-ignored"),
          std::wstring(L"--nocapture"), std::wstring(L"--test-threads"), std::wstring(L"1")}) {
        command_line += L' ';
        command_line += quoted(arg);
    }
    std::wstring environment =
        child_environment(wide(std::string(role_variable) + "=" + std::to_string(check) + "," +
                               std::to_string(reinterpret_cast<std::uintptr_t>(report_write))));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_device;
    startup.hStdOutput = null_device;
    startup.hStdError = error_write;
    PROCESS_INFORMATION process{};
    std::fflush(nullptr);
    const BOOL created =
        CreateProcessW(self.data(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process);
    CloseHandle(error_write);
    CloseHandle(report_write);
    if (null_device != INVALID_HANDLE_VALUE) {
        CloseHandle(null_device);
    }
    if (created == 0) {
        CloseHandle(error_read);
        CloseHandle(report_read);
        return end;
    }
    CloseHandle(process.hThread);
    end.started = true;
    // Both pipes are drained at once: a child writing much to one while
    // this process waits on the other would block for ever.
    std::thread error_reader(&drain, error_read, std::ref(end.error));
    drain(report_read, end.report);
    error_reader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (status == aborted_status) {
        end.signalled = true;
        end.code = SIGABRT;
    } else if (status >= 0xC0000000) {
        end.signalled = true;
        end.code = static_cast<int>(status);
    } else {
        end.code = static_cast<int>(status);
    }
    return end;
}

}  // namespace test_runner::platform
