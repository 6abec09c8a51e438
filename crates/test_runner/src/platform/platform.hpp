#pragma once

// The one seam between the runner and the operating system. Everything that
// differs between platforms (environment, terminals, clocks, threads, file
// descriptors) is reached through here, so a port touches this file's
// implementation only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace test_runner::platform {

// Whether standard output is a terminal.
[[nodiscard]] bool stdout_is_terminal();

// Nanoseconds since 1970-01-01 00:00:00 UTC by the system clock; nothing when
// the clock stands before that instant.
[[nodiscard]] std::optional<std::uint64_t> system_time_ns();

// Number of logical processors; 0 when the system does not say.
[[nodiscard]] std::size_t logical_processors();

// Reads a whole regular file of at most 1 MiB; nothing otherwise.
[[nodiscard]] std::optional<std::string> read_file(const std::string& path);

// Removes `name` from the environment that processes started from here
// inherit. Only while no other thread reads the environment.
void unset_environment_variable(std::string_view name);

// Makes writes to a closed pipe fail with an error instead of killing the
// process.
void ignore_broken_pipe();

// Makes standard input, output and error pass bytes through unchanged, where
// the C runtime would otherwise translate line ends.
void use_binary_standard_streams();

// Creates `path` for writing in binary, failing (with errno EEXIST) when
// something of that name is already there, a link included.
[[nodiscard]] std::FILE* create_new_file(const std::string& path);

// Puts `from` in the place of `to` in one step, replacing a file that is
// there; false, with errno set, when it cannot.
[[nodiscard]] bool replace_file(const std::string& from, const std::string& to);

// `path`, written with '/' between its components, with the system's own
// separator instead.
[[nodiscard]] std::string native_path(std::string_view path);

// What separates the directories of a list in an environment variable
// (TERMINFO_DIRS): ':' on POSIX, ';' on Windows, where ':' follows a drive.
[[nodiscard]] char path_list_separator();

// What a new thread starts with. The caller embeds it in an object of its
// own that lives until the thread is done with it, so starting a thread
// allocates nothing.
struct ThreadStart {
    void (*entry)(ThreadStart* self) = nullptr;
};

// Starts `start->entry(start)` on a new thread, which nobody waits for,
// with at least `stack_size` bytes of stack, and an alternate stack for
// fatal signals besides; false when the thread could not start.
[[nodiscard]] bool start_detached_thread(std::size_t stack_size, ThreadStart* start);

// Inside a catch-all: rethrows what is being caught when it is the unwinding
// of a thread that ends (pthread_exit), which must go on to the thread's
// end; returns for any other exception.
void rethrow_thread_end();

// Names the calling thread. The OS may keep only a prefix of the name (15
// bytes on Linux); the runner keeps the full name itself for its reports.
void name_this_thread(std::string_view name);

// This process's id, as the system numbers processes.
[[nodiscard]] std::int64_t process_id();

// The part of `name` that name_this_thread's thread carries as the OS keeps
// it.
[[nodiscard]] std::string_view kept_thread_name(std::string_view name);

// The type of the exception being handled, as the compiler's ABI names it
// ("int", "std::vector<int>"): for a handler that caught it as `...`.
// Nothing when no exception is being handled or the ABI does not say.
[[nodiscard]] std::optional<std::string> current_exception_type_name();

// Ends the process at once with `status`, without running static destructors:
// used when worker threads may still be running.
[[noreturn]] void exit_now(int status);

}  // namespace test_runner::platform
