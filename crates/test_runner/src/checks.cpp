#include "checks.hpp"

#include <chrono>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/platform.hpp"
#include "test_runner/assert.hpp"

namespace test_runner {

struct CheckLog {
    std::mutex mutex;
    // Guarded by `mutex`.
    std::vector<RecordedCheck> checks;
    bool failed = false;
    std::uint64_t generation = 0;
    CheckLog* next_free = nullptr;
};

namespace {

// Plain values, so a thread that records nothing pays nothing at its end.
thread_local CheckOwner current{};
// Whether the current log was opened on this thread (not inherited).
thread_local bool own = false;

struct LogPool {
    std::mutex mutex;
    CheckLog* free = nullptr;
};

LogPool& pool() {
    static LogPool* const instance = new LogPool();  // never destroyed, as its logs
    return *instance;
}

CheckLog* take_log() {
    LogPool& p = pool();
    {
        const std::lock_guard lock(p.mutex);
        if (CheckLog* log = p.free; log != nullptr) {
            p.free = log->next_free;
            return log;
        }
    }
    return new CheckLog();
}

void give_back(CheckLog* log) {
    LogPool& p = pool();
    const std::lock_guard lock(p.mutex);
    log->next_free = p.free;
    p.free = log;
}

// A check no result can hold still reaches the user, where a test's
// output goes once nobody captures it.
void report_unowned(const RecordedCheck& check, std::string_view why) {
    const SourcePosition& at = check.position;
    std::string text = "\na check failed at ";
    // Named as every other failure position is, with the system's separator.
    text += platform::native_path(at.file != nullptr ? at.file : "");
    text += ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + " " +
            std::string(why) + "; no test's result records it:\n" + check.message + "\n";
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
}

constexpr std::string_view after_its_test = "on a thread whose test had ended";
constexpr std::string_view outside_tests = "on a thread that works for no test";

}  // namespace

CheckScope::CheckScope() : previous_(current), previous_own_(own) {
    if (own && current.log != nullptr) {
        owner_ = current;
        return;
    }
    CheckLog* const log = take_log();
    {
        const std::lock_guard lock(log->mutex);
        log->checks.clear();
        log->failed = false;
        owner_ = CheckOwner{log, log->generation};
    }
    current = owner_;
    own = true;
    opened_ = true;
    // A note left waiting by the thread's last test is not this one's.
    detail::forget_notes();
}

CheckScope::~CheckScope() {
    if (!opened_) {
        return;
    }
    std::vector<RecordedCheck> left;
    {
        // From here on threads the test started find their test over.
        const std::lock_guard lock(owner_.log->mutex);
        left.swap(owner_.log->checks);
        ++owner_.log->generation;
    }
    give_back(owner_.log);
    current = previous_;
    own = previous_own_;
    detail::forget_notes();
    // Recorded after the runner collected the log, as the test ended.
    for (const RecordedCheck& check : left) {
        report_unowned(check, after_its_test);
    }
}

std::vector<RecordedCheck> CheckScope::take() const {
    std::vector<RecordedCheck> checks;
    const std::lock_guard lock(owner_.log->mutex);
    checks.swap(owner_.log->checks);
    return checks;
}

void record_check(RecordedCheck check) {
    CheckLog* const log = current.log;
    if (log == nullptr) {
        report_unowned(check, outside_tests);
        return;
    }
    {
        const std::lock_guard lock(log->mutex);
        if (log->generation == current.generation) {
            log->checks.push_back(std::move(check));
            log->failed = true;
            return;
        }
    }
    current = {};  // its test is over for good
    report_unowned(check, after_its_test);
}

bool on_test_thread() {
    return own && current.log != nullptr;
}

bool current_test_has_failed() {
    CheckLog* const log = current.log;
    if (log == nullptr) {
        return false;
    }
    const std::lock_guard lock(log->mutex);
    return log->generation == current.generation && log->failed;
}

CheckOwner current_check_owner() {
    return current;
}

void adopt_check_owner(const CheckOwner& owner) {
    current = owner;
    own = false;
}

std::vector<RecordedCheck> checks_so_far(const CheckOwner& owner) {
    if (owner.log == nullptr) {
        return {};
    }
    // Long enough for a thread in the middle of recording, short enough
    // that one stopped there for good does not hold up the ending.
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::unique_lock lock(owner.log->mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            if (owner.log->generation != owner.generation) {
                return {};
            }
            return owner.log->checks;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

}  // namespace test_runner
