// POSIX (glibc) implementation of the streams part of the platform seam.
//
// The C library's standard streams are replaced by cookie streams, so that
// printf, puts, fwrite and the rest reach the runner on the writing thread.
// The start of every thread is seen by defining pthread_create here: the
// executable's definition comes first in the dynamic linker's search, so
// std::thread and the C library's callers reach it too, and it passes the
// call on to the next definition (a sanitizer's interceptor, or the C
// library's own).

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>

#include "platform/streams.hpp"

namespace test_runner::platform {

namespace {

bool (*route_write)(StdStream, const char*, std::size_t) = nullptr;
std::FILE* originals[2] = {nullptr, nullptr};

ssize_t cookie_write(void* cookie, const char* data, std::size_t size) {
    const auto stream = static_cast<StdStream>(reinterpret_cast<std::uintptr_t>(cookie));
    if (route_write(stream, data, size)) {
        return static_cast<ssize_t>(size);
    }
    std::FILE* original = originals[static_cast<int>(stream)];
    if (std::fwrite(data, 1, size, original) != size) {
        return -1;
    }
    return static_cast<ssize_t>(size);
}

std::FILE* make_routed(StdStream stream) {
    cookie_io_functions_t functions{};
    functions.write = &cookie_write;
    void* cookie = reinterpret_cast<void*>(static_cast<std::uintptr_t>(stream));
    std::FILE* file = ::fopencookie(cookie, "w", functions);
    if (file == nullptr) {
        return nullptr;
    }
    // Unbuffered: a write made on one thread must not be flushed by another
    // into that other thread's capture. printf still hands over each call in
    // one piece.
    std::setvbuf(file, nullptr, _IONBF, 0);
#if defined(__GLIBC__)
    // fileno(stdout) keeps answering 1 (and stderr 2): code that checks for a
    // terminal, or writes to the descriptor behind the stream, still finds it.
    file->_fileno = ::fileno(originals[static_cast<int>(stream)]);
#endif
    return file;
}

// The thread hooks, set once before any thread can use them.
ThreadInheritance inheritance;
std::atomic<bool> inheritance_set{false};

// The report's own stream while standard output is diverted to it.
std::atomic<std::FILE*> report_stream{nullptr};

// In the child of a fork (a test's, or a death check's): what the parent
// had buffered for its reports is the parent's to write, not written again
// by the child's exit; and threads the child starts work for no test, so
// starting one takes none of the locks the parent's other threads may have
// held at the fork.
void forget_parent_in_child() {
    inheritance_set.store(false);
    if (std::FILE* const report = report_stream.load(); report != nullptr) {
        __fpurge(report);
    }
    for (std::FILE* const stream : {originals[0], originals[1], stdout, stderr}) {
        if (stream != nullptr) {
            __fpurge(stream);
        }
    }
}

void forget_parent_in_children() {
    static const bool registered = ::pthread_atfork(nullptr, nullptr, &forget_parent_in_child) == 0;
    (void)registered;
}

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct InheritedStart {
    void* (*routine)(void*);
    void* arg;
    void* state;
};

// Runs on the new thread. The release runs as the thread's work ends,
// also through pthread_exit, which unwinds the stack.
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

// A sanitizer runtime linked statically defines pthread_create as a weak
// alias of its interceptor; this definition replaces it, so the interceptor
// is called by name to keep the sanitizer seeing every thread.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                                            void*) __attribute__((weak));

namespace test_runner::platform {
namespace {

CreateFn next_create() {
    static const CreateFn next = [] {
        if (&__interceptor_pthread_create != nullptr) {
            return &__interceptor_pthread_create;
        }
        return reinterpret_cast<CreateFn>(::dlsym(RTLD_NEXT, "pthread_create"));
    }();
    return next;
}

}  // namespace
}  // namespace test_runner::platform

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*routine)(void*), void* arg) noexcept {
    using namespace test_runner::platform;
    const CreateFn next = next_create();
    if (next == nullptr) {
        return EAGAIN;
    }
    void* state = inheritance_set.load(std::memory_order_acquire) ? inheritance.inherit() : nullptr;
    if (state == nullptr) {
        return next(thread, attr, routine, arg);
    }
    auto* start = new (std::nothrow) InheritedStart{routine, arg, state};
    if (start == nullptr) {
        inheritance.release(state);
        return EAGAIN;
    }
    const int rc = next(thread, attr, &start_inherited, start);
    if (rc != 0) {
        delete start;
        inheritance.release(state);
    }
    return rc;
}

namespace test_runner::platform {

void route_standard_files(bool (*write)(StdStream stream, const char* data, std::size_t size)) {
    static std::once_flag once;
    std::call_once(once, [write] {
        route_write = write;
        originals[0] = stdout;
        originals[1] = stderr;
        std::FILE* out = make_routed(StdStream::out);
        std::FILE* err = make_routed(StdStream::err);
        if (out == nullptr || err == nullptr) {
            // Without both, C stdio stays uncaptured rather than half so.
            return;
        }
        std::fflush(stdout);
        stdout = out;
        stderr = err;
    });
}

std::FILE* original_stream(StdStream stream) {
    std::FILE* original = originals[static_cast<int>(stream)];
    if (original != nullptr) {
        return original;
    }
    return stream == StdStream::out ? stdout : stderr;
}

void set_thread_inheritance(const ThreadInheritance& hooks) {
    if (!inheritance_set.load(std::memory_order_acquire)) {
        forget_parent_in_children();
        inheritance = hooks;
        inheritance_set.store(true, std::memory_order_release);
    }
}

void on_fork_child(void (*handler)()) {
    ::pthread_atfork(nullptr, nullptr, handler);
}

std::FILE* divert_standard_output() {
    // The standard output the process started with, kept from the first
    // report on: descriptor 1 stays on standard error from then on, and a
    // later run in the same process still reaches the report's reader.
    static int report_destination = -1;
    if (report_destination < 0) {
        report_destination = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (report_destination < 0) {
            return nullptr;
        }
        if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            ::close(report_destination);
            report_destination = -1;
            return nullptr;
        }
    }
    // Written before the report began, by no test (a static constructor's
    // printf): flushed only now, so it goes where the diversion sends it.
    std::fflush(original_stream(StdStream::out));
    const int copy = ::fcntl(report_destination, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        return nullptr;
    }
    std::FILE* report = ::fdopen(copy, "w");
    if (report == nullptr) {
        ::close(copy);
        return nullptr;
    }
    forget_parent_in_children();
    report_stream.store(report);
    return report;
}

void close_report_output(std::FILE* report) {
    if (report == nullptr) {
        return;
    }
    // What is still buffered for standard output was written while it was
    // diverted: it goes where the diversion sent it.
    std::fflush(original_stream(StdStream::out));
    report_stream.store(nullptr);
    std::fclose(report);
}

}  // namespace test_runner::platform
