#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

enum class IgnoredMode : std::uint8_t { include, normal, only };
enum class ColorMode : std::uint8_t { automatic, always, never };
enum class OutputFormat : std::uint8_t { pretty, terse, json, junit };

// Warn and critical execution times of one test kind.
struct TimeThreshold {
    std::chrono::nanoseconds warn;
    std::chrono::nanoseconds critical;
};

struct TimeOptions {
    bool error_on_excess = false;  // --ensure-time
    TimeThreshold unit = {std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration = {std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold doctest = {std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

    // The thresholds of a kind; unknown kinds get fixed generous limits.
    [[nodiscard]] TimeThreshold threshold(TestKind kind) const;
};

// TEST_THREADS as read at parse time: a count, or the fatal error a run
// (but not a listing) stops with.
struct ThreadsVariable {
    std::optional<std::size_t> count;
    std::string error;
};

// What a distributed test engine asks of the process through its
// environment: a share of the tests, files to touch, a report to write.
struct EngineProtocol {
    std::optional<Shard> shard;
    std::optional<std::string> shard_status_file;    // touched to say sharding is understood
    std::optional<std::string> premature_exit_file;  // exists while the process runs
    std::optional<std::string> xml_output_file;      // a JUnit report of the run
};

// Names the channel of a child process in an isolated run; set by the
// parent, never by a user.
inline constexpr std::string_view isolated_child_variable = "TEST_RUNNER_ISOLATED_CHILD";

// TEST_ISOLATE=1: the tests run in child processes, so a test that ends
// its process fails alone and the run goes on.
struct Isolation {
    bool enabled = false;
    // In a child: the parent's channel, as isolated_child_variable holds it.
    std::optional<std::string> channel;
};

// Tags a test must have and tags it must not: `slow,-db`.
struct TagTerm {
    std::vector<std::string> required;
    std::vector<std::string> excluded;
};

// TEST_TAGS=slow,-db or --tags 'slow,-db|smoke': a test takes part when one
// of the alternatives holds for it; with none, every test does.
struct TagFilter {
    std::vector<TagTerm> any_of;
};

// Everything the command line and the environment settle for one run. Built
// once by parse_options and never changed afterwards: nothing reads the
// environment after parsing.
struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored = IgnoredMode::normal;
    bool run_tests = true;
    bool bench_benchmarks = false;
    std::optional<std::string> logfile;
    bool nocapture = false;
    ColorMode color = ColorMode::automatic;
    OutputFormat format = OutputFormat::pretty;
    // The format was chosen on the command line (--format, or -q for
    // terse): it wins over a console report the executable puts in place
    // of the runner's.
    bool format_given = false;
    bool show_output = false;
    std::optional<std::size_t> test_threads;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<TimeOptions> time_options;
    bool fail_fast = false;
    bool exclude_should_fail = false;
    bool force_run_in_process = false;

    // Read only when --test-threads is absent.
    std::optional<ThreadsVariable> threads_variable;
    // TEST_TIME_LIMIT: the longest a test may run before the run stops it;
    // a bad value is the error a run (but not a listing) stops with.
    std::optional<std::chrono::nanoseconds> time_limit;
    std::optional<std::string> time_limit_error;
    // TEST_RETRIES: how many more times a failed test runs; a bad value is
    // the error a run stops with.
    std::uint32_t retries = 0;
    std::optional<std::string> retries_error;
    // TEST_REPEAT: how many rounds of the selection a run makes, stopping
    // at the first that fails; a bad value is the error a run stops with.
    std::uint32_t repeat = 1;
    std::optional<std::string> repeat_error;
    // Worker stack size from MIN_STACK; absent for the default.
    std::optional<std::size_t> min_stack;
    // NO_COLOR set and not empty.
    bool no_color = false;
    // The variables the colour palette reads (TERM, TERMINFO, ...), as they
    // were at parse time.
    Environment terminal;
    EngineProtocol engine;
    Isolation isolation;
    // TEST_TRACE_FILE: a timeline of the run, written at its end.
    std::optional<std::string> trace_file;
    TagFilter tags;
    // TEST_RUNNER_LIST_TAGS=1: a listing gives the tags of the tagged tests,
    // for CTest discovery, instead of the listing of its format.
    bool list_tags = false;
    // --show-tags: a listing shows each test's tags.
    bool show_tags = false;
};

}  // namespace test_runner
