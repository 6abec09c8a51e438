// Windows implementation of the process-level seam: ending handlers and
// child processes.
//
// How a crash is handled, and why so: as on POSIX, the thread that crashes
// does almost nothing itself. It claims the ending (only the first ending
// thread proceeds; a later one waits for the process to die), leaves a
// record of what happened in plain variables, rings the wake word the run's
// main thread sleeps on, and waits for it, for at most `ending_wait`. The
// main thread runs the run's closing work when it wakes (serve_process_end),
// while the crashed thread stays parked with its test's state intact, and
// answers. No thread is started for it.
// The process then ends with the exception's own code as its status, as it
// would have without the runner; it is ended from here (TerminateProcess),
// since letting the exception go on would start the system's crash
// reporting, which can take seconds and write to the console.
//
// Where each ending is seen:
// - an exception no handler takes (access violation, illegal instruction,
//   integer division by zero, ...): the unhandled-exception filter;
// - a stack overflow: a vectored handler, since on a thread whose stack is
//   spent the filter may never run; SignalStack reserves the room it needs;
// - abort (and std::terminate): the C runtime's SIGABRT handler, on the
//   aborting thread; the status is then 3, the C runtime's own for abort;
// - exit (and quick_exit where the C runtime has it): a handler registered
//   with it, on the thread that called it. The C runtime does not tell its
//   handlers the status, so exit is wrapped at link time (-Wl,--wrap=exit,
//   which the runner's CMake target passes on) to keep it for them first;
// - an interruption (Ctrl+C, Ctrl+Break, the console closing): the console
//   control handler, on a thread the system starts for it, which runs the
//   closing work itself.
// A crash on the thread that runs the run is not handed over: that thread is
// the one the closing work would need.

#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/windows_text.hpp"

namespace test_runner::platform {

namespace {

constexpr DWORD ending_wait_ms = 60'000;
// The status of a process ended by an interruption: what the system gives a
// console program that Ctrl+C ends.
constexpr DWORD interrupted_status = 0xC000013A;
// The C runtime's status after abort.
constexpr int abort_status = 3;
// Stack kept back on every test thread for the handler of a stack overflow.
constexpr ULONG overflow_reserve = 64 * 1024;

HANDLE done_event = nullptr;
std::atomic<bool> armed{false};
std::atomic<bool> claimed{false};
// A record is left for the runner thread.
std::atomic<bool> pending{false};
std::atomic<std::uint64_t> runner_thread{0};
std::atomic<WakeWord*> runner_wake{nullptr};
std::atomic<int> failure_status{101};

// The record the ending thread leaves for the runner thread; written before
// `pending` is set, read after.
std::atomic<int> record_kind{0};
std::atomic<int> record_code{0};
std::atomic<std::uint64_t> record_thread{0};
std::atomic<bool> record_has_thread{false};

std::mutex callback_mutex;
std::function<void(const ProcessEnd&)> callback;

// The status the calling thread passed to exit, kept by the wrapper for
// the handler that exit runs on the same thread; -1 when the call did not
// pass through the wrapper (quick_exit, or a call this link did not see).
thread_local int exit_status_given = -1;

std::uint64_t thread_id_now() {
    return static_cast<std::uint64_t>(GetCurrentThreadId());
}

// Claims the ending for the calling thread: `taken` when another thread
// has it, `disarmed` when the run was disarmed meanwhile. The claim comes before the
// second look at `armed`, and disarming clears `armed` before it looks at
// `claimed`: the wake word is never rung after its run let go of it.
enum class Claim : std::uint8_t { ours, taken, disarmed };
Claim claim_ending() {
    if (claimed.exchange(true)) {
        return Claim::taken;
    }
    return armed.load() ? Claim::ours : Claim::disarmed;
}

void leave_record(ProcessEnd::Kind kind, int code, bool with_thread) {
    record_kind.store(static_cast<int>(kind));
    record_code.store(code);
    record_thread.store(thread_id_now());
    record_has_thread.store(with_thread);
}

// Leaves the record, wakes the runner thread and waits for its answer.
void hand_over(ProcessEnd::Kind kind, int code, bool with_thread) {
    leave_record(kind, code, with_thread);
    pending.store(true);
    if (WakeWord* const wake = runner_wake.load(); wake != nullptr) {
        wake->ring();
    }
    WaitForSingleObject(done_event, ending_wait_ms);
}

[[noreturn]] void park_forever() {
    for (;;) {
        Sleep(INFINITE);
    }
}

// Runs the closing work for the record left, on the calling thread.
void close_for_record() {
    ProcessEnd end;
    end.kind = static_cast<ProcessEnd::Kind>(record_kind.load());
    end.code = record_code.load();
    if (record_has_thread.load()) {
        end.thread = record_thread.load();
    }
    const std::lock_guard lock(callback_mutex);
    if (callback) {
        try {
            callback(end);
        } catch (...) {
            // The process ends either way; the status still tells.
        }
    }
}

// Closes for the record a thread handed over and answers it; does not
// return (the thread that handed it over ends the process).
[[noreturn]] void serve_pending() {
    close_for_record();
    SetEvent(done_event);
    park_forever();
}

// On the runner thread, after `armed` was cleared or before it is armed for
// another run: an ending claimed meanwhile is served, as its thread may still
// ring the wake word of the run letting go.
void serve_claimed() {
    if (!claimed.load() || thread_id_now() != runner_thread.load()) {
        return;
    }
    for (DWORD waited = 0; !pending.load() && waited < ending_wait_ms; waited += 10) {
        Sleep(10);
    }
    if (pending.load()) {
        serve_pending();
    }
}

// A crash on this thread: hands it over when it may be, then ends the
// process with `status`.
[[noreturn]] void end_by_crash(int code, UINT status) {
    if (armed.load() && thread_id_now() != runner_thread.load()) {
        switch (claim_ending()) {
            case Claim::taken:
                park_forever();
            case Claim::ours:
                hand_over(ProcessEnd::Kind::crash, code, true);
                break;
            case Claim::disarmed:
                break;
        }
    }
    TerminateProcess(GetCurrentProcess(), status);
    park_forever();
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!armed.load()) {
        // Not ours to report; still no crash dialog or debugger's delay.
        TerminateProcess(GetCurrentProcess(), code);
    }
    end_by_crash(static_cast<int>(code), code);
}

LONG WINAPI on_first_chance(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_STACK_OVERFLOW || !armed.load()) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    end_by_crash(static_cast<int>(code), code);
}

void on_abort(int /*signal*/) {
    if (!armed.load()) {
        std::_Exit(abort_status);
    }
    end_by_crash(SIGABRT, abort_status);
}

// Runs inside exit or quick_exit, on the thread that called it.
void on_exit_call() {
    if (!armed.load()) {
        return;
    }
    switch (claim_ending()) {
        case Claim::taken:
            park_forever();
        case Claim::disarmed:
            return;
        case Claim::ours:
            break;
    }
    const int status = exit_status_given;
    if (thread_id_now() == runner_thread.load()) {
        leave_record(ProcessEnd::Kind::exit, status, true);
        close_for_record();  // ordinary code on the runner thread itself
    } else {
        hand_over(ProcessEnd::Kind::exit, status, true);
    }
    std::_Exit(failure_status.load());
}

// On a thread the system starts for the event: the closing work runs here,
// as nothing here holds what it needs.
BOOL WINAPI on_console_control(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    if (!armed.load()) {
        return FALSE;  // the system's own ending
    }
    switch (claim_ending()) {
        case Claim::taken:
            return TRUE;  // the process is ending already
        case Claim::disarmed:
            return FALSE;
        case Claim::ours:
            break;
    }
    leave_record(ProcessEnd::Kind::interrupt, SIGINT, false);
    close_for_record();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), interrupted_status);
    return TRUE;
}

void install_once() {
    static const bool installed = [] {
        done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (done_event == nullptr) {
            return false;
        }
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        SetUnhandledExceptionFilter(&on_unhandled_exception);
        AddVectoredExceptionHandler(1, &on_first_chance);
        // An abort handler someone else installed is left to them.
        const auto previous = std::signal(SIGABRT, &on_abort);
        if (previous != SIG_DFL && previous != SIG_ERR) {
            std::signal(SIGABRT, previous);
        }
        SetConsoleCtrlHandler(&on_console_control, TRUE);
        std::atexit(&on_exit_call);
#if defined(_UCRT)
        std::at_quick_exit(&on_exit_call);
#endif
        return true;
    }();
    (void)installed;
}

struct Named {
    std::uint32_t code;
    const char* meaning;
};

constexpr std::array<Named, 15> exceptions = {{
    {0xC0000005, "access violation"},
    {0xC00000FD, "stack overflow"},
    {0xC000001D, "illegal instruction"},
    {0xC0000096, "privileged instruction"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008E, "floating-point division by zero"},
    {0xC0000090, "floating-point invalid operation"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000006, "in-page error"},
    {0x80000003, "breakpoint"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000374, "heap corruption"},
    {0xC000013A, "interrupted"},
}};

bool is_signal_number(int code) {
    return code > 0 && code < 64;
}

}  // namespace

std::string signal_description(int code) {
    if (is_signal_number(code)) {
        switch (code) {
            case SIGABRT:
                return "SIGABRT (abort)";
            case SIGINT:
                return "SIGINT (interrupt)";
            case SIGTERM:
                return "SIGTERM (terminated)";
            default:
                return "signal " + std::to_string(code);
        }
    }
    const auto unsigned_code = static_cast<std::uint32_t>(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(unsigned_code));
    std::string text = std::string("exception ") + hex;
    for (const Named& named : exceptions) {
        if (named.code == unsigned_code) {
            text += std::string(" (") + named.meaning + ")";
        }
    }
    return text;
}

std::string ending_description(int code) {
    return is_signal_number(code) ? "signal " + signal_description(code) : signal_description(code);
}

std::uint64_t current_thread_id() {
    return thread_id_now();
}

void arm_process_end(std::function<void(const ProcessEnd&)> on_end, int exit_status,
                     std::uint64_t runner, WakeWord* runner_wake_word) {
    install_once();
    serve_claimed();
    {
        const std::lock_guard lock(callback_mutex);
        callback = std::move(on_end);
    }
    failure_status.store(exit_status);
    runner_thread.store(runner);
    runner_wake.store(runner_wake_word);
    armed.store(true);
}

void disarm_process_end() {
    armed.store(false);
    serve_claimed();
    runner_wake.store(nullptr);
}

// Not held here: an ending while the reports close is the system's.
void hold_process_end() {
    disarm_process_end();
}

void release_process_end() {}

void serve_process_end() {
    if (pending.load(std::memory_order_acquire) && armed.load() &&
        thread_id_now() == runner_thread.load()) {
        serve_pending();
    }
}

void WakeWord::wait(std::uint32_t seen,
                    std::optional<std::chrono::steady_clock::time_point> deadline) noexcept {
    DWORD wait_ms = INFINITE;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        wait_ms = static_cast<DWORD>(std::min<std::int64_t>(left.count(), INFINITE - 1));
    }
    WaitOnAddress(&word_, &seen, sizeof seen, wait_ms);
}

void WakeWord::ring() noexcept {
    word_.fetch_add(1, std::memory_order_release);
    WakeByAddressSingle(&word_);
}

bool use_signal_stack(void* /*memory*/, std::size_t /*size*/) {
    // The handler of a stack overflow runs on the thread's own stack, in
    // the part the system keeps back: reserving it is all there is to do.
    ULONG reserve = overflow_reserve;
    return SetThreadStackGuarantee(&reserve) != 0;
}

SignalStack::SignalStack() {
    (void)use_signal_stack(nullptr, 0);
}

SignalStack::~SignalStack() = default;

namespace {

// Every child is assigned to one job that ends its processes when this
// process ends, however it ends.
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE handle = CreateJobObjectW(nullptr, nullptr);
        if (handle != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits,
                                    sizeof limits);
        }
        return handle;
    }();
    return job;
}

HANDLE inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return nullptr;
    }
    return copy;
}

int descriptor_of(HANDLE handle, int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
    }
    return fd;
}

}  // namespace

std::optional<Child> start_child(std::span<const std::string> args,
                                 std::string_view channel_variable, std::string_view extra_value) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE events_read = nullptr;
    HANDLE events_write = nullptr;
    HANDLE replies_read = nullptr;
    HANDLE replies_write = nullptr;
    if (CreatePipe(&events_read, &events_write, &inherit, 0) == 0) {
        return std::nullopt;
    }
    if (CreatePipe(&replies_read, &replies_write, &inherit, 0) == 0) {
        CloseHandle(events_read);
        CloseHandle(events_write);
        return std::nullopt;
    }
    // Our ends stay here.
    SetHandleInformation(events_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(replies_write, HANDLE_FLAG_INHERIT, 0);

    const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(events_write)) + ',' +
                              std::to_string(reinterpret_cast<std::uintptr_t>(replies_read)) + ';' +
                              std::string(extra_value);
    const std::wstring name = wide(channel_variable);
    SetEnvironmentVariableW(name.c_str(), wide(value).c_str());

    std::wstring command_line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            command_line += L' ';
        }
        command_line += quoted_argument(wide(args[i]));
    }
    std::vector<wchar_t> self(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0 || n < self.size()) {
            break;
        }
        self.resize(self.size() * 2);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable_copy(GetStdHandle(STD_INPUT_HANDLE));
    startup.hStdOutput = inheritable_copy(GetStdHandle(STD_OUTPUT_HANDLE));
    startup.hStdError = inheritable_copy(GetStdHandle(STD_ERROR_HANDLE));
    PROCESS_INFORMATION process{};
    std::fflush(nullptr);
    const BOOL created = CreateProcessW(self.data(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableW(name.c_str(), nullptr);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    CloseHandle(events_write);
    CloseHandle(replies_read);
    if (created == 0) {
        CloseHandle(events_read);
        CloseHandle(replies_write);
        return std::nullopt;
    }
    if (const HANDLE job = children_job()) {
        AssignProcessToJobObject(job, process.hProcess);
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const int events = descriptor_of(events_read, _O_RDONLY);
    const int replies = descriptor_of(replies_write, _O_WRONLY);
    return Child{reinterpret_cast<std::intptr_t>(process.hProcess), events, replies};
}

namespace {

// When the process behind `handle` was created; 0 when it cannot be asked.
ULONGLONG creation_time(HANDLE handle) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (GetProcessTimes(handle, &created, &exited, &kernel, &user) == 0) {
        return 0;
    }
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The id of the process that created the one behind `handle`, as the system
// recorded it; nothing when it cannot be asked.
std::optional<DWORD> parent_id(HANDLE handle) {
    struct BasicInformation {
        LONG exit_status;
        void* peb;
        ULONG_PTR affinity;
        LONG base_priority;
        ULONG_PTR process_id;
        ULONG_PTR parent_process_id;
    };
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll == nullptr ? nullptr
                                : reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
                                      GetProcAddress(ntdll, "NtQueryInformationProcess")));
    }();
    BasicInformation info{};
    if (query == nullptr || query(handle, 0, &info, sizeof info, nullptr) < 0) {
        return std::nullopt;
    }
    return static_cast<DWORD>(info.parent_process_id);
}

// Ends every process below `root` in the process tree. Windows keeps no
// tree, only each process's parent id, and ids are given again at once: a
// process counts as below another only if, held open so that its id
// cannot pass to another meanwhile, it names that one as its parent and
// was created after it. Anything that cannot be asked is left alone.
void end_processes_below(DWORD root) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::pair<DWORD, DWORD>> parents;  // (process, its parent)
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more != 0;
         more = Process32NextW(snapshot, &entry)) {
        parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
    }
    CloseHandle(snapshot);
    const HANDLE root_handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, root);
    if (root_handle == nullptr) {
        return;
    }
    struct Held {
        DWORD id;
        HANDLE handle;
        ULONGLONG created;
    };
    std::vector<Held> below = {{root, root_handle, creation_time(root_handle)}};
    for (std::size_t i = 0; i < below.size(); ++i) {
        const Held parent = below[i];
        if (parent.created == 0) {
            continue;
        }
        for (const auto& [process, its_parent] : parents) {
            if (its_parent != parent.id || process == parent.id || process == 0) {
                continue;
            }
            const HANDLE handle =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, process);
            if (handle == nullptr) {
                continue;
            }
            const ULONGLONG created = creation_time(handle);
            if (parent_id(handle) == parent.id && created != 0 && created >= parent.created) {
                below.push_back({process, handle, created});
            } else {
                CloseHandle(handle);
            }
        }
    }
    for (std::size_t i = 1; i < below.size(); ++i) {
        TerminateProcess(below[i].handle, 1);
    }
    for (const Held& held : below) {
        CloseHandle(held.handle);
    }
}

}  // namespace

void kill_child(const Child& child) {
    const auto process = reinterpret_cast<HANDLE>(child.id);
    // What its tests started first, while the child still names their parent.
    end_processes_below(GetProcessId(process));
    TerminateProcess(process, 1);
}

void end_descendant_processes() {
    end_processes_below(GetCurrentProcessId());
}

bool wait_readable(int fd, std::optional<std::chrono::milliseconds> timeout) {
    // An anonymous pipe cannot be waited on: it is looked at, at first
    // often, then every few milliseconds.
    const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const auto until =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    DWORD pause_ms = 0;
    for (;;) {
        serve_process_end();
        DWORD available = 0;
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0) {
            return true;  // bytes, or an end the read will find
        }
        if (timeout && std::chrono::steady_clock::now() >= until) {
            return false;
        }
        Sleep(pause_ms);
        pause_ms = pause_ms < 5 ? pause_ms + 1 : 5;
    }
}

ChildEnd wait_child(Child& child) {
    if (child.events >= 0) {
        _close(child.events);
        child.events = -1;
    }
    if (child.replies >= 0) {
        _close(child.replies);
        child.replies = -1;
    }
    const auto process = reinterpret_cast<HANDLE>(child.id);
    DWORD status = 0;
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
        GetExitCodeProcess(process, &status) == 0) {
        CloseHandle(process);
        return ChildEnd{false, -1};
    }
    CloseHandle(process);
    // An exception's code (or an interruption's) is an ending the system
    // chose, as a signal is on POSIX; anything else is an exit status.
    if (status >= 0xC0000000) {
        return ChildEnd{true, static_cast<int>(status)};
    }
    return ChildEnd{false, static_cast<int>(status)};
}

std::optional<ChildChannel> adopt_child_channel(std::string_view value) {
    const std::size_t comma = value.find(',');
    const std::size_t end = value.find(';');
    if (comma == std::string_view::npos || end == std::string_view::npos || end < comma) {
        return std::nullopt;
    }
    const auto number = [](std::string_view text, std::uintptr_t& out) {
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc{} && ptr == text.data() + text.size();
    };
    std::uintptr_t events = 0;
    std::uintptr_t replies = 0;
    if (!number(value.substr(0, comma), events) ||
        !number(value.substr(comma + 1, end - comma - 1), replies)) {
        return std::nullopt;
    }
    // Not passed on to the processes a test starts.
    SetHandleInformation(reinterpret_cast<HANDLE>(events), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(reinterpret_cast<HANDLE>(replies), HANDLE_FLAG_INHERIT, 0);
    ChildChannel channel;
    channel.events = descriptor_of(reinterpret_cast<HANDLE>(events), _O_WRONLY);
    channel.replies = descriptor_of(reinterpret_cast<HANDLE>(replies), _O_RDONLY);
    if (channel.events < 0 || channel.replies < 0) {
        return std::nullopt;
    }
    channel.rest = std::string(value.substr(end + 1));
    return channel;
}

bool read_exact(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const int n = _read(fd, bytes, static_cast<unsigned>(size));
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const int n = _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace test_runner::platform

extern "C" [[noreturn]] void __real_exit(int status);

// Every call of exit linked into the executable comes here first.
extern "C" [[noreturn]] void __wrap_exit(int status) {
    test_runner::platform::exit_status_given = status;
    __real_exit(status);
}
