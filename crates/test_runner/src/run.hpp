#pragma once

#include <functional>
#include <span>
#include <string>

#include "execution/execute.hpp"
#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "terminal/output.hpp"
#include "test_runner/descriptor.hpp"

namespace test_runner {

struct RunEnvironment {
    Environment env;
    OutputSink& out;
    OutputSink& err;
    bool stdout_is_terminal = false;
    ExecutionConfig execution = {};
    // A reporter of the test executable's own, fed after the runner's.
    Reporter* reporter = nullptr;
    // When a machine-read report goes to standard output while tests write
    // to it: takes standard output for the report alone (bytes written
    // straight to it from then on go to standard error) and returns where
    // the report goes. Unset, `out` serves.
    std::function<OutputSink&()> take_stdout_for_report = {};
    // The command line children of an isolated run start with; empty means
    // the run's own arguments.
    std::span<const std::string> child_args = {};
    // Standard output's console when it takes colours as text attributes
    // rather than escape sequences; used when no terminal description is.
    platform::ConsoleAttributes* console = nullptr;
    // A report of the executable's own in the console's place when no
    // format was chosen on the command line; not owned.
    ConsoleReporter* console_report = nullptr;
    // When not empty, no test is started: every selected test is not run,
    // for this reason.
    std::string_view not_run_reason = {};
};

struct RunExit {
    int status = 0;
    // Worker threads may still be running: end the process without waiting.
    bool threads_left_running = false;
    // This process was a child of an isolated run: its work is done and
    // it ends here, whatever its main would do after the run.
    bool child = false;
};

// The whole way of a run, from arguments to exit status; prints through the
// given sinks and never exits.
[[nodiscard]] RunExit run(std::span<const std::string> args, std::span<const TestDescriptor> tests,
                          const RunEnvironment& context);

}  // namespace test_runner
