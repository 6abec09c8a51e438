#pragma once

// The part of the platform seam that capture stands on: the C library's
// standard streams, the start of every thread in the process, fork, and the
// descriptor behind standard output. A port implements these and capture
// stays as it is.

#include <cstddef>
#include <cstdio>

namespace test_runner::platform {

// Which standard stream a write was made to.
enum class StdStream : unsigned char { out, err };

// Replaces the C library's `stdout` and `stderr` with unbuffered streams
// whose every write, on the writing thread, goes to `write`, which returns
// false for bytes it leaves to the original stream. Once per process; later
// calls do nothing. What the originals were is kept for the runner's own
// output: see original_stream.
void route_standard_files(bool (*write)(StdStream stream, const char* data, std::size_t size));

// The stream that was `stdout` or `stderr` before route_standard_files.
[[nodiscard]] std::FILE* original_stream(StdStream stream);

// Called around the start of every thread the process creates, whoever
// creates it: `inherit` on the creating thread returns what the new thread
// takes over (nothing: null), `adopt` runs on the new thread before its
// own work, and `release` frees what `inherit` returned once the thread no
// longer needs it. Set once; a thread created before then is not seen.
struct ThreadInheritance {
    void* (*inherit)() = nullptr;
    void (*adopt)(void* state) = nullptr;
    void (*release)(void* state) = nullptr;
};
void set_thread_inheritance(const ThreadInheritance& hooks);

// Runs `handler` in the child of every fork, on the forking thread, before
// fork returns there.
void on_fork_child(void (*handler)());

// Points descriptor 1 at whatever descriptor 2 is, so that bytes written
// straight to standard output land on standard error, and returns a stream
// on a private copy of the old standard output for a report that must own
// it; null when that cannot be done (standard output stays as it was).
// Bytes the C library still buffered for standard output (a static
// constructor's printf before the run) are written after the move, to
// standard error.
[[nodiscard]] std::FILE* divert_standard_output();

// Ends the report divert_standard_output returned: `report` is flushed and
// closed. Descriptor 1 stays on standard error for the rest of the process:
// a thread a test left running may still print, and nothing may follow the
// report.
void close_report_output(std::FILE* report);

}  // namespace test_runner::platform
