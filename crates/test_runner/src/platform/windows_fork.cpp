// Windows implementation of running a piece of a test in a child process.
//
// There is no fork: the child is a fresh copy of the executable, started
// to run the same test alone (--exact, named by the calling thread, which
// carries its test's full name) with output uncaptured. Its test runs from
// the start; the death checks before the one being checked are taken as
// passed there (this process checked each in a child of its own), and the
// one being checked runs the callable, reports how it came back on a pipe
// of its own and ends the child. The checks before it get, in the child,
// exactly the endings this process saw for them (sent down a pipe of their
// own), so the test takes the same path to the check it took here. So a
// death check must run on its test's own thread, and what the test does
// before it is done again in the child.

#include <windows.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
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

// How each death check a thread made ended, by thread. Not a thread_local:
// a test thread's own end tears down no object of ours. A thread's list
// starts afresh at its first check, so a thread whose id is given again
// inherits nothing.
std::mutex death_check_endings_lock;
std::map<DWORD, std::vector<ForkedEnd>>& death_check_endings() {
    static auto* endings = new std::map<DWORD, std::vector<ForkedEnd>>();
    return *endings;
}

// In a child started here: which check it runs, where its report goes, and
// where the endings of the checks before it come from.
struct ChildRole {
    unsigned check = 0;
    HANDLE report = nullptr;
    HANDLE history = nullptr;
};

// Endings, one after another, each as: signalled (0 or 1), the code, the
// report's length and bytes, the standard error's length and bytes, the
// numbers in decimal and ended by ';'.
std::string serialized(const std::vector<ForkedEnd>& endings) {
    std::string out;
    for (const ForkedEnd& end : endings) {
        out += end.signalled ? "1;" : "0;";
        out += std::to_string(end.code) + ";";
        out += std::to_string(end.report.size()) + ";" + end.report;
        out += std::to_string(end.error.size()) + ";" + end.error;
    }
    return out;
}

std::vector<ForkedEnd> deserialized(std::string_view text) {
    std::vector<ForkedEnd> endings;
    const auto number = [&text](auto& value) {
        const std::size_t end = text.find(';');
        if (end == std::string_view::npos ||
            std::from_chars(text.data(), text.data() + end, value).ptr != text.data() + end) {
            return false;
        }
        text.remove_prefix(end + 1);
        return true;
    };
    const auto bytes = [&](std::string& into) {
        std::size_t size = 0;
        if (!number(size) || size > text.size()) {
            return false;
        }
        into.assign(text.substr(0, size));
        text.remove_prefix(size);
        return true;
    };
    while (!text.empty()) {
        ForkedEnd end;
        end.started = true;
        int signalled = 0;
        if (!number(signalled) || !number(end.code) || !bytes(end.report) || !bytes(end.error)) {
            break;
        }
        end.signalled = signalled != 0;
        endings.push_back(std::move(end));
    }
    return endings;
}

std::optional<ChildRole> child_role() {
    static const std::optional<ChildRole> role = []() -> std::optional<ChildRole> {
        char value[64];
        const DWORD n =
            GetEnvironmentVariableA(std::string(role_variable).c_str(), value, sizeof value);
        if (n == 0 || n >= sizeof value) {
            return std::nullopt;
        }
        // "CHECK,REPORT,HISTORY": a number and two handles.
        std::string_view text(value, n);
        ChildRole parsed;
        std::uintptr_t report = 0;
        std::uintptr_t history = 0;
        const auto field = [&text](auto& into, bool last) {
            const std::size_t end = last ? text.size() : text.find(',');
            if (end == std::string_view::npos ||
                std::from_chars(text.data(), text.data() + end, into).ptr != text.data() + end) {
                return false;
            }
            text.remove_prefix(last ? end : end + 1);
            return true;
        };
        if (!field(parsed.check, false) || !field(report, false) || !field(history, true)) {
            return std::nullopt;
        }
        parsed.report = reinterpret_cast<HANDLE>(report);
        parsed.history = reinterpret_cast<HANDLE>(history);
        return parsed;
    }();
    return role;
}

// Writes all of `bytes` to `pipe`, or as much as it takes before the
// reader goes away.
void write_whole(HANDLE pipe, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD n = 0;
        if (WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) == 0 ||
            n == 0) {
            return;
        }
        bytes.remove_prefix(n);
    }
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
    write_whole(role.report, report);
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
            // Read once, at the first check; the parent writes them all.
            static const std::vector<ForkedEnd> history = [&role] {
                std::string text;
                drain(role->history, text);
                return deserialized(text);
            }();
            if (check < history.size()) {
                return history[check];
            }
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
    HANDLE history_read = nullptr;
    HANDLE history_write = nullptr;
    if (CreatePipe(&report_read, &report_write, &inherit, 0) == 0) {
        CloseHandle(error_read);
        CloseHandle(error_write);
        return end;
    }
    if (CreatePipe(&history_read, &history_write, &inherit, 0) == 0) {
        CloseHandle(error_read);
        CloseHandle(error_write);
        CloseHandle(report_read);
        CloseHandle(report_write);
        return end;
    }
    SetHandleInformation(error_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(report_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(history_write, HANDLE_FLAG_INHERIT, 0);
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
    std::wstring command_line = quoted_argument(self.data());
    for (const std::wstring& arg :
         {std::wstring(L"--exact"), wide(*test), std::wstring(L"--include-ignored"),
          std::wstring(L"--nocapture"), std::wstring(L"--test-threads"), std::wstring(L"1")}) {
        command_line += L' ';
        command_line += quoted_argument(arg);
    }
    std::wstring environment = child_environment(
        wide(std::string(role_variable) + "=" + std::to_string(check) + "," +
             std::to_string(reinterpret_cast<std::uintptr_t>(report_write)) + "," +
             std::to_string(reinterpret_cast<std::uintptr_t>(history_read))));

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
    CloseHandle(history_read);
    if (null_device != INVALID_HANDLE_VALUE) {
        CloseHandle(null_device);
    }
    if (created == 0) {
        CloseHandle(error_read);
        CloseHandle(report_read);
        CloseHandle(history_write);
        return end;
    }
    CloseHandle(process.hThread);
    end.started = true;
    // Every pipe is served at once: a child writing much to one while this
    // process waits on another would block for ever.
    std::string history;
    {
        const std::lock_guard<std::mutex> lock(death_check_endings_lock);
        std::vector<ForkedEnd>& made = death_check_endings()[GetCurrentThreadId()];
        if (check == 0) {
            made.clear();
        }
        history = serialized(made);
    }
    std::thread history_writer([history_write, history = std::move(history)] {
        write_whole(history_write, history);
        CloseHandle(history_write);
    });
    std::thread error_reader(&drain, error_read, std::ref(end.error));
    drain(report_read, end.report);
    error_reader.join();
    history_writer.join();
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
    {
        const std::lock_guard<std::mutex> lock(death_check_endings_lock);
        death_check_endings()[GetCurrentThreadId()].push_back(end);
    }
    return end;
}

}  // namespace test_runner::platform
