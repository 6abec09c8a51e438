#include "run.hpp"

#include <cstdio>
#include <memory>
#include <variant>

#include "cli/parse.hpp"
#include "formats/json.hpp"
#include "formats/junit.hpp"
#include "formats/pretty.hpp"
#include "formats/terse.hpp"
#include "outcome.hpp"
#include "platform/platform.hpp"
#include "selection/listing.hpp"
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
    if (!use_colour(options.color, context.stdout_is_terminal, options.nocapture,
                    no_color_requested(context.env))) {
        return Palette{};
    }
    return make_palette(context.env);
}

std::unique_ptr<Formatter> make_formatter(const RunOptions& options, const TestPlan& plan,
                                          OutputSink& out, Palette palette) {
    switch (options.format) {
        case OutputFormat::terse:
            return std::make_unique<TerseFormatter>(out, std::move(palette), options.show_output);
        case OutputFormat::json:
            return std::make_unique<JsonFormatter>(out, options.show_output);
        case OutputFormat::junit:
            return std::make_unique<JunitFormatter>(out, options.show_output);
        case OutputFormat::pretty:
            break;
    }
    return std::make_unique<PrettyFormatter>(out, std::move(palette), plan.thread_count,
                                             options.show_output, options.time_options);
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
        if (options.logfile) {
            if (options.format == OutputFormat::json || options.format == OutputFormat::junit) {
                // A machine-read stream must hold nothing but its own lines.
                print_to_stderr(context.err, "", logfile_warning);
            } else {
                context.out.write(logfile_warning);
                context.out.flush();
            }
        }
        SelectionContext selection = SelectionContext::process();
        selection.env = context.env;
        std::variant<TestPlan, FatalError> selected = select_tests(tests, options, selection);
        if (const auto* fatal = std::get_if<FatalError>(&selected)) {
            print_fatal(context.err, fatal->message);
            return {exit_failure};
        }
        const TestPlan& plan = std::get<TestPlan>(selected);

        std::optional<LogFile> log;
        if (options.logfile) {
            log.emplace(*options.logfile);
        }
        if (options.list) {
            list_tests(plan, options, context.out, log ? &log->sink() : nullptr);
            return {exit_success};
        }
        std::unique_ptr<Formatter> formatter =
            make_formatter(options, plan, context.out, choose_palette(options, context));
        const ExecutionReport report = execute(plan, options, *formatter, log ? &*log : nullptr,
                                               context.env, context.execution);
        return {report.success ? exit_success : exit_failure, report.threads_left_running};
    } catch (const IoError& error) {
        print_error(context.err, std::string(io_error_message) + error.what());
        // The report may have failed mid-run, with tests still running.
        return {exit_failure, true};
    }
}

int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests) {
    platform::ignore_broken_pipe();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    FileSink out(stdout);
    FileSink err(stderr);
    const RunExit exit = run(args, tests,
                             RunEnvironment{Environment::process(), out, err,
                                            platform::stdout_is_terminal(), ExecutionConfig{}});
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

}  // namespace test_runner
