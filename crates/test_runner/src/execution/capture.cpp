#include "execution/capture.hpp"

#include <chrono>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>
#include <streambuf>
#include <thread>
#include <vector>

#include "checks.hpp"
#include "execution/run_guard.hpp"
#include "platform/streams.hpp"

namespace test_runner {

// Where one running test's output goes. Sinks are pooled and never freed: a
// thread the test started may still hold one after the test ended, and the
// generation, advanced when a test lets go of its sink, tells it so.
struct CaptureSink {
    std::mutex mutex;
    std::string* buffer = nullptr;  // guarded by `mutex`
    std::uint64_t generation = 0;   // guarded by `mutex`
    CaptureSink* next_free = nullptr;
};

namespace {

// Plain values: no thread-exit destructor, and a thread that captures
// nothing pays nothing.
thread_local CaptureSink* current_sink = nullptr;
thread_local std::uint64_t current_generation = 0;

struct SinkPool {
    std::mutex mutex;
    CaptureSink* free = nullptr;
    std::vector<CaptureSink*> all;  // guarded by `mutex`
};

SinkPool& pool() {
    static SinkPool* const instance = new SinkPool();  // never destroyed, as its sinks
    return *instance;
}

CaptureSink* take_sink() {
    SinkPool& p = pool();
    {
        const std::lock_guard lock(p.mutex);
        if (CaptureSink* sink = p.free; sink != nullptr) {
            p.free = sink->next_free;
            return sink;
        }
    }
    auto* const sink = new CaptureSink();
    const std::lock_guard lock(p.mutex);
    p.all.push_back(sink);
    return sink;
}

void give_back(CaptureSink* sink) {
    SinkPool& p = pool();
    const std::lock_guard lock(p.mutex);
    sink->next_free = p.free;
    p.free = sink;
}

// Appends to the capture of the test the current thread works for; false
// when it works for none, or its test has ended.
bool append_current(const char* data, std::size_t size) {
    CaptureSink* const sink = current_sink;
    if (sink == nullptr) {
        return false;
    }
    {
        const std::lock_guard lock(sink->mutex);
        if (sink->generation == current_generation && sink->buffer != nullptr) {
            sink->buffer->append(data, size);
            return true;
        }
    }
    current_sink = nullptr;  // its test is over for good
    return false;
}

bool route_file_write(platform::StdStream /*stream*/, const char* data, std::size_t size) {
    return append_current(data, size);
}

// Unbuffered, so that every write is routed by the thread that makes it.
class DispatchBuf final : public std::streambuf {
  public:
    explicit DispatchBuf(std::streambuf* original) : original_(original) {}

  protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (append_current(s, static_cast<std::size_t>(n))) {
            return n;
        }
        return original_->sputn(s, n);
    }

    int sync() override { return current_sink != nullptr ? 0 : original_->pubsync(); }

  private:
    std::streambuf* original_;
};

// A thread started by a thread that works for a test works for it too: it
// writes to the test's capture, its failed checks are the test's, and so is
// its ending.
struct Inherited {
    CaptureSink* sink;
    std::uint64_t generation;
    CheckOwner checks;
    std::optional<TestOwner> owner;
    AdoptedThread* adopted = nullptr;
};

void* inherit_test() {
    std::optional<TestOwner> owner = current_test_owner();
    const CheckOwner checks = current_check_owner();
    if (current_sink == nullptr && checks.log == nullptr && !owner) {
        return nullptr;
    }
    return new (std::nothrow) Inherited{current_sink, current_generation, checks, owner};
}

void adopt_test(void* state) {
    auto* const inherited = static_cast<Inherited*>(state);
    current_sink = inherited->sink;
    current_generation = inherited->generation;
    adopt_check_owner(inherited->checks);
    if (inherited->owner) {
        inherited->adopted = adopt_test_owner(*inherited->owner);
    }
}

void release_test(void* state) {
    auto* const inherited = static_cast<Inherited*>(state);
    release_test_owner(inherited->adopted);
    delete inherited;
}

// A forked child is a process of its own: what it writes is its own output.
void forget_capture_in_child() {
    current_sink = nullptr;
}

}  // namespace

void install_thread_inheritance() {
    static const bool installed = [] {
        platform::set_thread_inheritance(
            platform::ThreadInheritance{&inherit_test, &adopt_test, &release_test});
        return true;
    }();
    (void)installed;
}

void install_capture() {
    static const bool installed = [] {
        // Never destroyed: a test thread may still write while the process ends.
        auto* const out = new DispatchBuf(std::cout.rdbuf());
        auto* const err = new DispatchBuf(std::cerr.rdbuf());
        auto* const log = new DispatchBuf(std::clog.rdbuf());
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        std::clog.rdbuf(log);
        platform::route_standard_files(&route_file_write);
        platform::on_fork_child(&forget_capture_in_child);
        return true;
    }();
    (void)installed;
}

CaptureScope::CaptureScope(std::string* buffer)
    : sink_(take_sink()),
      generation_(0),
      previous_sink_(current_sink),
      previous_generation_(current_generation) {
    {
        const std::lock_guard lock(sink_->mutex);
        sink_->buffer = buffer;
        generation_ = sink_->generation;
    }
    current_sink = sink_;
    current_generation = generation_;
}

CaptureScope::~CaptureScope() {
    {
        // From here on the buffer is the caller's alone: threads the test
        // started find their test over.
        const std::lock_guard lock(sink_->mutex);
        sink_->buffer = nullptr;
        ++sink_->generation;
    }
    give_back(sink_);
    current_sink = previous_sink_;
    current_generation = previous_generation_;
}

std::optional<std::string> captured_so_far(const std::string* buffer) {
    if (buffer == nullptr) {
        return std::nullopt;
    }
    std::vector<CaptureSink*> sinks;
    {
        SinkPool& p = pool();
        const std::lock_guard lock(p.mutex);
        sinks = p.all;
    }
    // Long enough for a write in progress, short enough that a thread
    // stopped inside one does not hold up the ending.
    constexpr int attempts = 100;
    for (CaptureSink* const sink : sinks) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            std::unique_lock lock(sink->mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                if (sink->buffer == buffer) {
                    return *buffer;
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return std::nullopt;
}

void write_to_current_stderr(std::string_view bytes) {
    if (!append_current(bytes.data(), bytes.size())) {
        std::cerr.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cerr.flush();
    }
}

}  // namespace test_runner
