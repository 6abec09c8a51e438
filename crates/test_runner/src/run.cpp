#include "run.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <variant>

#include "cli/parse.hpp"
#include "engine/engine_files.hpp"
#include "events/recorder.hpp"
#include "execution/isolation.hpp"
#include "formats/json.hpp"
#include "formats/junit.hpp"
#include "formats/junit_file.hpp"
#include "formats/listing.hpp"
#include "formats/log_file.hpp"
#include "formats/pretty.hpp"
#include "formats/terse.hpp"
#include "outcome.hpp"
#include "platform/platform.hpp"
#include "selection/select.hpp"
#include "terminal/colour.hpp"
#include "test_runner/test_runner.hpp"

namespace test_runner {

namespace {

constexpr std::string_view io_error_message = "io error when listing tests: ";
constexpr std::string_view logfile_warning = "warning: `--logfile` is deprecated";

// Writes `heading` + `message` + "\n" to standard error. A failure to do so
// goes unreported: there is nowhere left to report it, and the status tells.
void print_to_stderr(OutputSink& err, std::string_view heading, std::string_view message) {
    try {
        err.write(heading);
        err.write(message);
        err.write("\n");
        err.flush();
    } catch (const IoError&) {
    }
}

void print_error(OutputSink& err, std::string_view message) {
    print_to_stderr(err, "error: ", message);
}

void print_fatal(OutputSink& err, std::string_view message) {
    print_to_stderr(err, "\nthread 'main' failed:\n", message);
}

// Colour is decided once, before the run, and only the console formats use it.
Palette choose_palette(const RunOptions& options, const RunEnvironment& context) {
    if (options.list || !use_colour(options.color, context.stdout_is_terminal, options.nocapture,
                                    options.no_color)) {
        return Palette{};
    }
    return make_palette(options.terminal);
}

// The report on standard output, in the chosen format.
std::unique_ptr<Reporter> make_console_reporter(const RunOptions& options, const TestPlan& plan,
                                                OutputSink& out, Palette palette) {
    switch (options.format) {
        case OutputFormat::terse:
            return std::make_unique<TerseReporter>(out, std::move(palette), options.show_output);
        case OutputFormat::json:
            return std::make_unique<JsonReporter>(out, options.show_output);
        case OutputFormat::junit:
            if (options.list) {
                break;  // lists like the pretty format
            }
            return std::make_unique<JunitReporter>(out, options.show_output);
        case OutputFormat::pretty:
            break;
    }
    return std::make_unique<PrettyReporter>(out, std::move(palette), plan.thread_count,
                                            options.show_output, options.time_options);
}

// A child of an isolated run: the parent's selection from the parent's
// position on, every event sent to the parent and nothing printed here (the
// parent prints, and keeps the test engine's files).
RunExit run_as_child(const RunOptions& parent_options, std::span<const TestDescriptor> tests,
                     const RunEnvironment& context) {
    std::optional<ChildRun> child =
        join_parent(*parent_options.isolation.channel, parent_options.nocapture);
    if (!child) {
        print_error(context.err, std::string(isolated_child_variable) +
                                     " is set by the runner for its own child processes only");
        return {exit_failure};
    }
    RunOptions options = parent_options;
    options.shuffle_seed = child->shuffle_seed;
    std::variant<TestPlan, FatalError> selected =
        select_tests(tests, options, SelectionContext::process());
    if (const auto* fatal = std::get_if<FatalError>(&selected)) {
        print_fatal(context.err, fatal->message);
        return {exit_failure};
    }
    TestPlan& plan = std::get<TestPlan>(selected);
    plan.tests.erase(plan.tests.begin(), plan.tests.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  child->from, plan.tests.size())));
    RunRecorder recorder(*child->to_parent);
    const ExecutionReport report = execute(plan, options, recorder, context.execution);
    return {exit_status(recorder.state()), report.threads_left_running};
}

}  // namespace

RunExit run(std::span<const std::string> args, std::span<const TestDescriptor> tests,
            const RunEnvironment& context) {
    ParseResult parsed = parse_options(args, context.env);
    if (const auto* error = std::get_if<CliError>(&parsed)) {
        print_error(context.err, error->message);
        return {exit_failure};
    }
    if (const auto* fatal = std::get_if<FatalError>(&parsed)) {
        print_fatal(context.err, fatal->message);
        return {exit_failure};
    }

    try {
        if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
            context.out.write(help_text(help->program));
            context.out.flush();
            return {exit_success};
        }
        const RunOptions& options = std::get<RunOptions>(parsed);
        if (options.isolation.channel) {
            return run_as_child(options, tests, context);
        }
        // From here on the process counts as started: a death before the
        // end of this function leaves the file for the engine to find.
        const PrematureExitMarker running(options.engine.premature_exit_file);
        if (options.engine.shard_status_file) {
            touch_shard_status_file(*options.engine.shard_status_file);
        }
        if (options.logfile) {
            if (options.format == OutputFormat::json || options.format == OutputFormat::junit) {
                // A machine-read stream must hold nothing but its own lines.
                print_to_stderr(context.err, "", logfile_warning);
            } else {
                context.out.write(logfile_warning);
                context.out.flush();
            }
        }
        std::variant<TestPlan, FatalError> selected =
            select_tests(tests, options, SelectionContext::process());
        if (const auto* fatal = std::get_if<FatalError>(&selected)) {
            print_fatal(context.err, fatal->message);
            return {exit_failure};
        }
        const TestPlan& plan = std::get<TestPlan>(selected);
        if (options.list && options.list_tags) {
            write_tag_listing(context.out, Listing{plan.tests, plan.filtered_out});
            context.out.flush();
            return {exit_success};
        }

        // The log file first: its line for a result comes before the
        // console's. A reporter of the executable's own comes last.
        std::vector<std::unique_ptr<Reporter>> owned;
        if (options.logfile) {
            owned.push_back(std::make_unique<LogFileReporter>(*options.logfile));
        }
        owned.push_back(
            make_console_reporter(options, plan, context.out, choose_palette(options, context)));
        if (options.engine.xml_output_file && !options.list) {
            owned.push_back(std::make_unique<JunitFileReporter>(*options.engine.xml_output_file,
                                                                options.show_output));
        }
        FanOutReporter reporters;
        for (const std::unique_ptr<Reporter>& reporter : owned) {
            reporters.add(*reporter);
        }
        if (context.reporter != nullptr) {
            reporters.add(*context.reporter);
        }

        if (options.list) {
            reporters.on_listing(Listing{plan.tests, plan.filtered_out});
            return {exit_success};
        }
        RunRecorder recorder(reporters);
        const ExecutionReport report = options.isolation.enabled
                                           ? execute_isolated(
                                                 plan, options, recorder, args,
                                                 [&] { context.out.flush(); }, context.execution)
                                           : execute(plan, options, recorder, context.execution);
        return {exit_status(recorder.state()), report.threads_left_running};
    } catch (const IoError& error) {
        print_error(context.err, std::string(io_error_message) + error.what());
        // The report may have failed mid-run, with tests still running.
        return {exit_failure, true};
    } catch (const std::exception& error) {
        // Only a reporter of the executable's own throws anything else.
        print_error(context.err, std::string("the run stopped: ") + error.what());
        return {exit_failure, true};
    } catch (...) {
        print_error(context.err,
                    "the run stopped: a reporter threw an exception that is not a "
                    "std::exception");
        return {exit_failure, true};
    }
}

namespace {

int run_process(int argc, const char* const* argv, std::span<const TestDescriptor> tests,
                Reporter* reporter) {
    platform::ignore_broken_pipe();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    FileSink out(stdout);
    FileSink err(stderr);
    const RunExit exit =
        run(args, tests,
            RunEnvironment{Environment::process(), out, err, platform::stdout_is_terminal(),
                           ExecutionConfig{}, reporter});
    if (exit.status == exit_success) {
        return exit_success;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (exit.threads_left_running) {
        // Tests still running own stack frames and fixtures that static
        // destructors must not pull from under them.
        platform::exit_now(exit.status);
    }
    std::exit(exit.status);
}

}  // namespace

int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests) {
    return run_process(argc, argv, tests, nullptr);
}

int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests,
                     Reporter& reporter) {
    return run_process(argc, argv, tests, &reporter);
}

}  // namespace test_runner
