// POSIX implementation of the platform seam.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/environment.hpp"
#include "platform/platform.hpp"

namespace test_runner {

Environment Environment::process() {
    return Environment{[](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }};
}

Environment Environment::of(std::map<std::string, std::string, std::less<>> variables) {
    return Environment{
        [vars = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) {
                return std::nullopt;
            }
            return it->second;
        }};
}

namespace platform {

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

std::optional<std::uint64_t> system_time_ns() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    if (ns < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(ns);
}

std::size_t logical_processors() {
    return std::thread::hardware_concurrency();
}

std::optional<std::string> read_file(const std::string& path) {
    // Only regular files of a sane size: a FIFO or device named by the
    // environment must not block or exhaust the runner.
    constexpr std::size_t max_size = 1 << 20;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= max_size) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        content.resize(done);
        bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

void ignore_broken_pipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

namespace {
void* thread_entry(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}
}  // namespace

struct WorkerThread::Native {
    pthread_t thread;
};

WorkerThread::WorkerThread() noexcept = default;
WorkerThread::WorkerThread(std::unique_ptr<Native> native) : native_(std::move(native)) {}
WorkerThread::WorkerThread(WorkerThread&& other) noexcept = default;
WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
        detach();
        native_ = std::move(other.native_);
    }
    return *this;
}
WorkerThread::~WorkerThread() {
    detach();
}

void WorkerThread::join() {
    if (native_) {
        pthread_join(native_->thread, nullptr);
        native_.reset();
    }
}

void WorkerThread::detach() {
    if (native_) {
        pthread_detach(native_->thread);
        native_.reset();
    }
}

std::optional<WorkerThread> spawn_thread(std::size_t stack_size, std::string_view name,
                                         std::function<void()> body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return std::nullopt;
    }
    const auto min_stack = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, stack_size < min_stack ? min_stack : stack_size);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &thread_entry, owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        return std::nullopt;
    }
    owned.release();  // the thread owns its body now
    // Linux keeps at most 15 bytes of a thread name; the runner keeps the full
    // name itself for its reports.
    const std::string os_name(name.substr(0, 15));
    pthread_setname_np(thread, os_name.c_str());
    return WorkerThread(std::make_unique<WorkerThread::Native>(WorkerThread::Native{thread}));
}

void exit_now(int status) {
    std::_Exit(status);
}

}  // namespace platform
}  // namespace test_runner
