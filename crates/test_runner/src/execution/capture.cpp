#include "execution/capture.hpp"

#include <iostream>
#include <streambuf>
#include <utility>

namespace test_runner {

namespace {

// A plain pointer: no thread-exit destructor, and a thread that captures
// nothing pays nothing.
thread_local std::string* current_capture = nullptr;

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
        if (current_capture != nullptr) {
            current_capture->append(s, static_cast<std::size_t>(n));
            return n;
        }
        return original_->sputn(s, n);
    }

    int sync() override { return current_capture != nullptr ? 0 : original_->pubsync(); }

  private:
    std::streambuf* original_;
};

}  // namespace

void install_capture() {
    // Never destroyed: a test thread may still write while the process ends.
    static DispatchBuf* const out = new DispatchBuf(std::cout.rdbuf());
    static DispatchBuf* const err = new DispatchBuf(std::cerr.rdbuf());
    static DispatchBuf* const log = new DispatchBuf(std::clog.rdbuf());
    static const bool installed = [] {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        std::clog.rdbuf(log);
        return true;
    }();
    (void)installed;
}

CaptureScope::CaptureScope(std::string* buffer)
    : previous_(std::exchange(current_capture, buffer)) {}

CaptureScope::~CaptureScope() {
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    current_capture = previous_;
}

void write_to_current_stderr(std::string_view bytes) {
    if (current_capture != nullptr) {
        current_capture->append(bytes);
    } else {
        std::cerr.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cerr.flush();
    }
}

}  // namespace test_runner
