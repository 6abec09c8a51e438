#pragma once

// What becomes of a run when the process ends under it: a test that crashes
// (a fatal signal), an interruption, or a test that calls exit. The tests
// still running fail with a message naming what happened, the one that
// caused it first, and every report is closed through the run's events
// before the process ends (see platform/process.hpp for the mechanics).
//
// The executor arms a guard for the run, marks each worker with a test
// scope, and serves an ending when its main thread wakes; nothing else of
// execution knows about this. The closing work runs on the run's main
// thread: no thread is started for it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <string>
#include <string_view>
#include <utility>

#include "checks.hpp"
#include "events/recorder.hpp"
#include "platform/process.hpp"
#include "run_options.hpp"
#include "test_runner/descriptor.hpp"

namespace test_runner {

// Armed while alive. `key` tells this run's test scopes from those of
// other runs in the process (runs started by the tests of another): when
// the process ends, the first run still armed, the process's own, is
// closed.
class RunGuard {
  public:
    // `handed_back`, when given, returns the results test threads have
    // handed back that the main thread has not reported yet: they close
    // the run as what they are, not as failures.
    // In the child of an isolated run (options.isolation.channel set) only
    // the test that ended the process is reported: the parent runs the
    // others again. `closed` then learns whether that test was found.
    // `wake` is what the calling thread, the run's main thread, sleeps on:
    // an ending rings it (see serve).
    using HandedBack = std::function<std::vector<CompletedTest>()>;

    RunGuard(RunRecorder& events, const RunOptions& options,
             std::chrono::steady_clock::time_point started, const void* key,
             platform::WakeWord* wake, HandedBack handed_back = {},
             std::function<void(bool found)> closed = {});
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard();

    // On the run's main thread, each time it wakes: when a test ended the
    // process (or the run was interrupted), closes the reports and does not
    // return. The main thread must hold none of the run's locks.
    static void serve() { platform::serve_process_end(); }

    struct Run;

  private:
    std::unique_ptr<Run> run_;
};

// Marks the calling thread as running `test` of the run with `key` while
// alive, with `captured` (null under no-capture) holding its output so far
// and `checks` its failed checks.
class TestScope {
  public:
    TestScope(const TestDescriptor& test, std::uint64_t thread_number, const std::string* captured,
              const CheckOwner& checks, const void* key);
    TestScope(const TestScope&) = delete;
    TestScope& operator=(const TestScope&) = delete;
    ~TestScope();

  private:
    std::uint64_t thread_ = 0;
    std::uint64_t serial_ = 0;
    // Whom the thread worked for before (a run inside a test's thread).
    std::uint64_t previous_owner_thread_ = 0;
    std::uint64_t previous_owner_serial_ = 0;
};

// Threads a test starts work for that test: a crash or an exit on one of
// them, or on the threads it starts, is that test's, and a stack overflow
// there reaches the handler as on the test's own thread.
//
// `current_test_owner` is called on the starting thread: nothing when it
// works for no test. `adopt_test_owner` is called on the new thread and
// returns what `release_test_owner` takes back there when its work ends.
struct TestOwner {
    std::uint64_t thread = 0;  // the test's own thread
    std::uint64_t serial = 0;  // which of its tests, as thread ids are reused
};
[[nodiscard]] std::optional<TestOwner> current_test_owner();
struct AdoptedThread;
[[nodiscard]] AdoptedThread* adopt_test_owner(const TestOwner& owner);
void release_test_owner(AdoptedThread* adopted);

// What the running `test` of the run with `key` has written so far, and the
// failure report of the checks it has failed so far: what it leaves when the
// run stops it (a time limit). Empty when it is not running.
[[nodiscard]] std::string output_so_far(const void* key, std::string_view test);

// The same for every test in flight of the process's own run (the first
// armed), by name: what an isolated child hands its parent when the parent
// is about to stop it.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> outputs_in_flight();

// The texts a closed run gives its tests, for the checks that read them.
[[nodiscard]] std::string crash_message(int signal);
[[nodiscard]] std::string exit_message(int status);

}  // namespace test_runner
