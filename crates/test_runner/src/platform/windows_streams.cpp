// Windows (MinGW-w64) implementation of the streams part of the platform
// seam.
//
// The C runtime's `stdout` and `stderr` cannot be replaced, and it has no
// streams of a program's own making, so C stdio is not routed: what a test
// prints through it reaches the console uncaptured. The start of every
// std::thread is seen by wrapping pthread_create at link time
// (-Wl,--wrap=pthread_create, which the runner's CMake target passes on), so
// a thread a test starts inherits its capture as on Linux; that needs a
// static link, where the C++ library's own calls are wrapped too.

#include <fcntl.h>
#include <io.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/streams.hpp"

namespace test_runner::platform {

namespace {

ThreadInheritance inheritance;
std::atomic<bool> inheritance_set{false};

struct InheritedStart {
    void* (*routine)(void*);
    void* arg;
    void* state;
};

void* start_inherited(void* raw) {
    const InheritedStart start = *static_cast<InheritedStart*>(raw);
    delete static_cast<InheritedStart*>(raw);
    class Release {
      public:
        explicit Release(void* state) : state_(state) {}
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release() { inheritance.release(state_); }

      private:
        void* state_;
    } const release(start.state);
    inheritance.adopt(start.state);
    return start.routine(start.arg);
}

}  // namespace

}  // namespace test_runner::platform

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                     void* (*routine)(void*), void* arg) {
    using namespace test_runner::platform;
    void* state = inheritance_set.load(std::memory_order_acquire) ? inheritance.inherit() : nullptr;
    if (state == nullptr) {
        return __real_pthread_create(thread, attr, routine, arg);
    }
    auto* start = new (std::nothrow) InheritedStart{routine, arg, state};
    if (start == nullptr) {
        inheritance.release(state);
        return EAGAIN;
    }
    const int rc = __real_pthread_create(thread, attr, &start_inherited, start);
    if (rc != 0) {
        delete start;
        inheritance.release(state);
    }
    return rc;
}

namespace test_runner::platform {

void route_standard_files(bool (* /*write*/)(StdStream stream, const char* data,
                                             std::size_t size)) {}

std::FILE* original_stream(StdStream stream) {
    return stream == StdStream::out ? stdout : stderr;
}

void set_thread_inheritance(const ThreadInheritance& hooks) {
    if (!inheritance_set.load(std::memory_order_acquire)) {
        inheritance = hooks;
        inheritance_set.store(true, std::memory_order_release);
    }
}

void on_fork_child(void (* /*handler*/)()) {
    // No fork here: a child process starts afresh.
}

std::FILE* divert_standard_output() {
    // The standard output the process started with, kept from the first
    // report on: descriptor 1 (and the process's standard output handle,
    // which _dup2 moves with it, so child processes and WriteFile follow)
    // stays on standard error from then on.
    static int report_destination = -1;
    if (report_destination < 0) {
        report_destination = _dup(1);
        if (report_destination < 0) {
            return nullptr;
        }
        if (_dup2(2, 1) < 0) {
            _close(report_destination);
            report_destination = -1;
            return nullptr;
        }
    }
    // Written before the report began, by no test: flushed only now, so it
    // goes where the diversion sends it.
    std::fflush(stdout);
    const int copy = _dup(report_destination);
    if (copy < 0) {
        return nullptr;
    }
    _setmode(copy, _O_BINARY);
    std::FILE* report = _fdopen(copy, "wb");
    if (report == nullptr) {
        _close(copy);
    }
    return report;
}

void close_report_output(std::FILE* report) {
    if (report == nullptr) {
        return;
    }
    std::fflush(stdout);
    std::fclose(report);
}

}  // namespace test_runner::platform
