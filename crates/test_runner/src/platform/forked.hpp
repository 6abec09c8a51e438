#pragma once

// Part of the platform seam: running a piece of the test in a child process
// of its own, for checks whose subject ends its process (death tests).

#include <functional>
#include <string>

namespace test_runner::platform {

// How a forked child ended and what it left.
struct ForkedEnd {
    bool started = false;    // false when the child could not be started
    bool signalled = false;  // ended by a signal
    int code = 0;            // the signal number, or the exit status
    std::string report;      // what `body` returned, when it returned
    std::string error;       // everything the child wrote to its standard error
    // Where the child cannot start at the check (a system without fork,
    // whose child runs the whole test again): this check ran in a child of
    // its own already, and passed there.
    bool checked_elsewhere = false;
};

// Forks a child that runs `body` and ends with status 0, after writing what
// `body` returned to a channel of its own, so that a return is told apart from
// exit(0). In the child the fatal and interrupting signals take their default
// actions, the run's handlers of the process end are disarmed, standard error
// goes to a pipe this process reads in full, and standard output is
// discarded. Waits for the child to end.
[[nodiscard]] ForkedEnd run_forked(const std::function<std::string()>& body);

}  // namespace test_runner::platform
