#pragma once

// The one seam between the runner and the operating system. Everything that
// differs between platforms (environment, terminals, clocks, threads, file
// descriptors) is reached through here, so a port touches this file's
// implementation only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Makes writes to a closed pipe fail with an error instead of killing the
// process.
void ignore_broken_pipe();

// A started worker thread. Join it once its work is known to be done, or
// detach it to leave it running; a handle left with neither detaches.
class WorkerThread {
  public:
    WorkerThread() noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    ~WorkerThread();

    void join();
    void detach();

  private:
    friend std::optional<WorkerThread> spawn_thread(std::size_t, std::string_view,
                                                    std::function<void()>);
    struct Native;
    explicit WorkerThread(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Starts `body` on a thread with the given stack size and name (the OS may
// keep only a prefix of the name); nothing when it could not start.
[[nodiscard]] std::optional<WorkerThread> spawn_thread(std::size_t stack_size,
                                                       std::string_view name,
                                                       std::function<void()> body);

// Ends the process at once with `status`, without running static destructors:
// used when worker threads may still be running.
[[noreturn]] void exit_now(int status);

}  // namespace test_runner::platform
