#include "run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "cli/parse.hpp"
#include "engine/engine_files.hpp"
#include "events/recorder.hpp"
#include "events/report_group.hpp"
#include "execution/isolation.hpp"
#include "formats/json.hpp"
#include "formats/junit.hpp"
#include "formats/junit_file.hpp"
#include "formats/listing.hpp"
#include "formats/log_file.hpp"
#include "formats/pretty.hpp"
#include "formats/terse.hpp"
#include "formats/trace_file.hpp"
#include "outcome.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/streams.hpp"
#include "registry/registry.hpp"
#include "selection/select.hpp"
#include "terminal/colour.hpp"
#include "terminal/console_attributes.hpp"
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
struct ConsoleColour {
    Palette palette;
    // The palette's sequences become the console's text attributes.
    bool through_attributes = false;
};

ConsoleColour choose_colour(const RunOptions& options, const RunEnvironment& context) {
    if (options.list || !use_colour(options.color, context.stdout_is_terminal, options.nocapture,
                                    options.no_color)) {
        return {};
    }
    Palette palette = make_palette(options.terminal);
    // A console with no description that works is coloured through its
    // text attributes; a pipe or a file without one gets no colour at all.
    if (!palette.enabled() && context.console != nullptr) {
        return {console_attribute_palette(), true};
    }
    return {std::move(palette), false};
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

// Standard output as the console's sink, for a console report of the
// executable's own.
class ConsoleOutputOfSink final : public ConsoleOutput {
  public:
    explicit ConsoleOutputOfSink(OutputSink& sink) : sink_(sink) {}
    void write(std::string_view bytes) override { sink_.write(bytes); }
    void flush() override { sink_.flush(); }

  private:
    OutputSink& sink_;
};

// A console report of the executable's own, through which the run's events
// pass to it; not owning it.
class BorrowedReporter final : public Reporter {
  public:
    explicit BorrowedReporter(Reporter& inner) : inner_(inner) {}
    void on_run_start(const RunStart& start) override { inner_.on_run_start(start); }
    void on_test_start(const TestDescriptor& test) override { inner_.on_test_start(test); }
    void on_timeout(const TestDescriptor& test) override { inner_.on_timeout(test); }
    void on_test_placement(const TestDescriptor& test, const TestPlacement& placement) override {
        inner_.on_test_placement(test, placement);
    }
    void on_result(const CompletedTest& test, const RunState& state) override {
        inner_.on_result(test, state);
    }
    void on_run_finish(const RunState& state) override { inner_.on_run_finish(state); }
    void on_listing(const Listing& listing) override { inner_.on_listing(listing); }

  private:
    Reporter& inner_;
};

// Whether the report on standard output is one a program reads, which no
// byte of a test's may break into.
bool report_owns_stdout(const RunOptions& options) {
    return !options.list && !options.nocapture &&
           (options.format == OutputFormat::json || options.format == OutputFormat::junit);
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
        return {exit_failure, false, true};
    }
    // Ours alone: a test that runs this executable again starts a run of its own.
    platform::unset_environment_variable(isolated_child_variable);
    if (report_owns_stdout(parent_options) && context.take_stdout_for_report) {
        // The parent writes the report; here only stray bytes would reach it.
        (void)context.take_stdout_for_report();
    }
    RunOptions options = parent_options;
    options.shuffle_seed = child->shuffle_seed;
    std::variant<TestPlan, FatalError> selected =
        select_tests(tests, options, SelectionContext::process());
    if (const auto* fatal = std::get_if<FatalError>(&selected)) {
        print_fatal(context.err, fatal->message);
        return {exit_failure, false, true};
    }
    TestPlan& plan = std::get<TestPlan>(selected);
    plan.tests.keep_only(child->tests);
    ExecutionConfig config = context.execution;
    if (child->one_at_a_time) {
        plan.thread_count = 1;
        config.report_start_first = true;
    }
    config.closed_early = child->closed;
    config.tell_chained_start = child->tell_start;
    config.tell_body_done = child->tell_body_done;
    config.stop_at_time_limits = false;
    config.retry_in_fresh_process = true;
    // The parent keeps the run's lists; a child only hands results back.
    RunRecorder recorder(*child->to_parent, false);
    const ExecutionReport report = execute(plan, options, recorder, config);
    return {exit_status(recorder.state()), report.threads_left_running, true};
}

// When each round of the run was in its phases, for a trace of it.
struct RoundPhases {
    std::chrono::steady_clock::time_point parse_start;
    std::chrono::steady_clock::time_point parse_end;
    std::chrono::steady_clock::time_point select_start;
    std::chrono::steady_clock::time_point select_end;
};

// A report a program reads is one document: of several rounds, only the
// round that failed (or the last one) reaches the output; the others are
// held in memory and dropped. A round that a crash ends is closed through
// here too, so its report still comes out.
class RoundReport final : public Reporter {
  public:
    // `make` makes the report, writing to the sink it is given.
    template <typename Make>
    RoundReport(const Make& make, OutputSink& out, bool last)
        : inner_(make(held_)), out_(out), last_(last) {}

    void on_run_start(const RunStart& start) override { inner_->on_run_start(start); }
    void on_test_start(const TestDescriptor& test) override { inner_->on_test_start(test); }
    void on_timeout(const TestDescriptor& test) override { inner_->on_timeout(test); }
    void on_test_placement(const TestDescriptor& test, const TestPlacement& placement) override {
        inner_->on_test_placement(test, placement);
    }
    void on_result(const CompletedTest& test, const RunState& state) override {
        inner_->on_result(test, state);
    }
    void on_run_finish(const RunState& state) override {
        inner_->on_run_finish(state);
        if (last_ || !state.success()) {
            out_.write(held_.text);
            out_.flush();
        }
        held_.text.clear();
    }

  private:
    StringSink held_;
    std::unique_ptr<Reporter> inner_;
    OutputSink& out_;
    bool last_;
};

// Says that a round of a repeated run failed, once its reports are
// finished: also when a crash closes them, and the process ends without
// returning to the loop of rounds.
class RoundFailure final : public Reporter {
  public:
    explicit RoundFailure(std::function<void(OutputSink&)> say, OutputSink& console)
        : say_(std::move(say)), console_(console) {}
    void on_run_finish(const RunState& state) override {
        if (!state.success()) {
            say_(console_);
        }
    }

  private:
    std::function<void(OutputSink&)> say_;
    OutputSink& console_;
};

// One round of a run: its reports, then its tests. `say_failed`, in a
// repeated run, says that the round failed, after the console's report on
// the sink it is given.
RunExit run_round(const RunOptions& options, const TestPlan& plan,
                  std::span<const std::string> args, const RunEnvironment& context,
                  OutputSink& console_sink, const RoundPhases& phases, bool held, bool last,
                  const std::function<void(OutputSink&)>& say_failed) {
    // The log file first: its line for a result comes before the
    // console's. A reporter of the executable's own comes last. The
    // files are closed whole even when another report fails; the
    // console and the executable's reporter are not (a summary after
    // the run stopped would say "ok" when it was not).
    std::unique_ptr<Reporter> log_file;
    if (options.logfile) {
        log_file = std::make_unique<LogFileReporter>(*options.logfile);
    }
    // A console that no one watches line by line (not a terminal) gets its
    // lines in blocks when tests run side by side: one write for many
    // results instead of one each. Not without capture, where a test's own
    // output must meet its lines as it is written; not with one thread,
    // where each test's line is begun as it starts and the run stops at the
    // first line the console refuses; nor under isolation, which reads its
    // children's events one by one anyway.
    const bool in_blocks = !options.nocapture && !context.stdout_is_terminal &&
                           !options.isolation.enabled && plan.thread_count > 1;
    HeldFlushSink blocks(console_sink);
    const ConsoleColour colour = choose_colour(options, context);
    std::optional<ConsoleAttributeSink> attributes;
    if (colour.through_attributes) {
        attributes.emplace(console_sink, *context.console);
    }
    OutputSink& console_out = attributes  ? static_cast<OutputSink&>(*attributes)
                              : in_blocks ? static_cast<OutputSink&>(blocks)
                                          : console_sink;
    // The executable's own console report, for as long as this round lasts.
    std::optional<ConsoleOutputOfSink> replaced_out;
    const auto make_console = [&](OutputSink& out) -> std::unique_ptr<Reporter> {
        if (context.console_report != nullptr && !options.format_given && !options.list) {
            context.console_report->on_console(replaced_out.emplace(out));
            return std::make_unique<BorrowedReporter>(*context.console_report);
        }
        return make_console_reporter(options, plan, out, colour.palette);
    };
    const std::unique_ptr<Reporter> console =
        held ? std::make_unique<RoundReport>(make_console, console_out, last)
             : make_console(console_out);
    std::unique_ptr<Reporter> junit_file;
    if (options.engine.xml_output_file && !options.list) {
        junit_file = std::make_unique<JunitFileReporter>(*options.engine.xml_output_file,
                                                         options.show_output);
    }
    ReportGroup reporters;
    if (log_file) {
        reporters.add(*log_file, ReportGroup::Closing::always);
    }
    reporters.add(*console);
    std::optional<RoundFailure> round_failure;
    if (say_failed) {
        // Through the console's own sink, so it follows what that holds.
        round_failure.emplace(say_failed, console_out);
        reporters.add(*round_failure);
    }
    if (junit_file) {
        reporters.add(*junit_file, ReportGroup::Closing::always);
    }
    if (context.reporter != nullptr) {
        reporters.add(*context.reporter);
    }

    if (options.list) {
        // A listing hands its reporters the descriptors side by side.
        const std::vector<TestDescriptor> listed(plan.tests.begin(), plan.tests.end());
        reporters.on_listing(Listing{listed, plan.filtered_out, options.show_tags});
        return {exit_success};
    }
    // The trace wraps every other report, so it can time the closing ones.
    std::optional<TraceFileReporter> trace;
    if (options.trace_file) {
        trace.emplace(
            *options.trace_file, reporters, phases.parse_start,
            std::vector<TracePhase>{{"parsing", phases.parse_start, phases.parse_end},
                                    {"selection", phases.select_start, phases.select_end}},
            platform::process_id());
    }
    // The consoles show the passing tests only with --show-output; a reporter
    // of the executable's own may read them at any time.
    RunRecorder recorder(trace ? static_cast<Reporter&>(*trace) : reporters,
                         options.show_output || context.reporter != nullptr);
    recorder.account_for(plan.tests.order());
    if (in_blocks) {
        recorder.hold_output([&blocks] { blocks.release(); });
    }
    // After a failed report the files end whole, the trace too; what the
    // console holds goes before the error printed then.
    const auto close_after_error = [&] {
        reporters.close_standing(recorder.state());
        if (trace) {
            trace->close_standing(recorder.state());
        }
        try {
            blocks.release();
        } catch (const IoError&) {
        }
    };
    try {
        if (!context.not_run_reason.empty()) {
            // The caller's set-up failed: the run gives up every test.
            recorder.run_started(RunStart{plan.tests.size(), plan.shuffle_seed,
                                          plan.thread_count == 0 ? 1 : plan.thread_count,
                                          plan.filtered_out, plan.shard});
            recorder.give_up(std::string(context.not_run_reason));
            recorder.run_finished(std::chrono::nanoseconds(0));
            return {exit_failure};
        }
        const ExecutionReport report =
            options.isolation.enabled ? execute_isolated(
                                            plan, options, recorder,
                                            context.child_args.empty() ? args : context.child_args,
                                            [&] { context.out.flush(); }, context.execution)
                                      : execute(plan, options, recorder, context.execution);
        return {exit_status(recorder.state()), report.threads_left_running};
    } catch (const IoError& error) {
        // A report failed (most often the console: a closed pipe, or a
        // test that closed fd 1). The run still stops with that error,
        // but the other reports end whole, with the results known so far
        // and every other test not run.
        recorder.give_up_after_error(
            std::string("the run stopped when a report could not be written: ") + error.what());
        close_after_error();
        throw;
    } catch (const std::exception& error) {
        recorder.give_up_after_error(std::string("the run stopped when a reporter failed: ") +
                                     error.what());
        close_after_error();
        throw;
    } catch (...) {
        recorder.give_up_after_error("the run stopped when a reporter failed");
        close_after_error();
        throw;
    }
}

}  // namespace

RunExit run(std::span<const std::string> args, std::span<const TestDescriptor> tests,
            const RunEnvironment& context) {
    // Before anything else, help included: a table that cannot be run whole
    // is a fault of the executable, whatever it was asked to do.
    if (const std::optional<std::string> error = duplicate_name_error(tests)) {
        print_error(context.err, *error);
        return {exit_failure};
    }
    // Phases of the run for a trace of it; a clock read each is all they cost
    // when nobody asked for one.
    const auto parse_start = std::chrono::steady_clock::now();
    ParseResult parsed = parse_options(args, context.env);
    const auto parse_end = std::chrono::steady_clock::now();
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
        RunOptions& options = std::get<RunOptions>(parsed);
        if (options.isolation.channel) {
            return run_as_child(options, tests, context);
        }
        make_engine_paths_absolute(options.engine);
        make_path_absolute(options.trace_file);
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
        const auto select_start = std::chrono::steady_clock::now();
        std::variant<TestPlan, FatalError> selected =
            select_tests(tests, options, SelectionContext::process());
        const auto select_end = std::chrono::steady_clock::now();
        if (const auto* fatal = std::get_if<FatalError>(&selected)) {
            print_fatal(context.err, fatal->message);
            return {exit_failure};
        }
        const TestPlan& plan = std::get<TestPlan>(selected);
        for (const std::optional<std::string>* error :
             {&options.time_limit_error, &options.retries_error, &options.repeat_error}) {
            if (*error && !options.list) {
                print_error(context.err, **error);
                return {exit_failure};
            }
        }
        if (options.list && options.list_tags) {
            const std::vector<TestDescriptor> listed(plan.tests.begin(), plan.tests.end());
            write_tag_listing(context.out, Listing{listed, plan.filtered_out});
            context.out.flush();
            return {exit_success};
        }

        OutputSink& console_sink = report_owns_stdout(options) && context.take_stdout_for_report
                                       ? context.take_stdout_for_report()
                                       : context.out;
        const bool machine_format = !options.list && (options.format == OutputFormat::json ||
                                                      options.format == OutputFormat::junit);
        const std::uint32_t rounds = options.list ? 1 : options.repeat;
        // What is said of the rounds goes where the report goes, or to
        // standard error beside a report that a program reads.
        const auto say_on = [&](OutputSink& console, const std::string& line) {
            if (machine_format) {
                print_to_stderr(context.err, "", line);
            } else {
                console.write(line + "\n");
                console.flush();
            }
        };
        const auto say_of_rounds = [&](const std::string& line) { say_on(console_sink, line); };
        for (std::uint32_t round = 1; round <= rounds; ++round) {
            if (rounds > 1 && !machine_format) {
                say_of_rounds("round " + std::to_string(round) + " of " + std::to_string(rounds));
            }
            std::function<void(OutputSink&)> say_failed;
            if (rounds > 1) {
                say_failed = [&, round](OutputSink& console) {
                    say_on(console, "round " + std::to_string(round) + " of " +
                                        std::to_string(rounds) + " failed");
                };
            }
            const RunExit exit =
                run_round(options, plan, args, context, console_sink,
                          RoundPhases{parse_start, parse_end, select_start, select_end},
                          rounds > 1 && machine_format, round == rounds, say_failed);
            if (options.list) {
                return exit;
            }
            if (exit.status != exit_success || exit.threads_left_running) {
                // A failed round has said so with its reports.
                if (rounds > 1 && exit.status == exit_success) {
                    say_of_rounds("round " + std::to_string(round) + " of " +
                                  std::to_string(rounds) + " failed");
                }
                return exit;
            }
        }
        if (rounds > 1) {
            say_of_rounds("all " + std::to_string(rounds) + " rounds passed");
        }
        return {exit_success};
    } catch (const ReportFileError& error) {
        // The message names the file and the reason by itself.
        print_error(context.err, error.what());
        return {exit_failure, true};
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

// `exit_on_failure`: a failed run ends the process with its status, as
// test_main does.
RunExit run_in_process(std::span<const std::string> args, std::span<const TestDescriptor> tests,
                       const RunSettings& settings, bool exit_on_failure = false) {
    platform::ignore_broken_pipe();
    platform::use_binary_standard_streams();
    FileSink out(stdout);
    FileSink err(stderr);
    std::FILE* report_file = nullptr;
    std::optional<FileSink> report;
    const auto take_stdout = [&]() -> OutputSink& {
        report_file = platform::divert_standard_output();
        if (report_file == nullptr) {
            return out;
        }
        return report.emplace(report_file);
    };
    Environment env = Environment::process();
    if (!settings.environment.empty()) {
        env.lookup = [process = std::move(env.lookup), &overrides = settings.environment](
                         std::string_view name) -> std::optional<std::string> {
            // The last setting of a name wins, as a later assignment would.
            for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
                if (it->first == name) {
                    return it->second;
                }
            }
            return process(name);
        };
    }
    const std::unique_ptr<platform::ConsoleAttributes> console =
        platform::standard_output_console();
    RunExit exit =
        run(args, tests,
            RunEnvironment{std::move(env), out, err, platform::stdout_is_terminal(),
                           ExecutionConfig{}, settings.reporter, take_stdout, settings.process_args,
                           console.get(), settings.console, settings.not_run_reason});
    platform::close_report_output(report_file);
    std::fflush(stdout);
    std::fflush(stderr);
    if (exit.threads_left_running) {
        // Tests still running own stack frames and fixtures that static
        // destructors must not pull from under them. The processes they
        // started end with them: one left behind would keep the console's
        // pipe open for whoever waits for its end.
        platform::end_descendant_processes();
        platform::exit_now(exit.status);
    }
    if (exit.child || (exit_on_failure && exit.status != exit_success)) {
        // The parent reports; what main does after a run is the parent's.
        // An ending on another thread still waits (held since the run
        // disarmed): the process ends with this status.
        std::exit(exit.status);
    }
    // Back to the caller: from here on an ending is the program's own.
    platform::release_process_end();
    return exit;
}

int run_process(int argc, const char* const* argv, std::span<const TestDescriptor> tests,
                Reporter* reporter) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    RunSettings settings;
    settings.reporter = reporter;
    (void)run_in_process(args, tests, settings, true);
    return exit_success;
}

}  // namespace

int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests) {
    return run_process(argc, argv, tests, nullptr);
}

int test_main_static(int argc, const char* const* argv, std::span<const TestDescriptor> tests,
                     Reporter& reporter) {
    return run_process(argc, argv, tests, &reporter);
}

int run_tests(std::span<const std::string> args, std::span<const TestDescriptor> tests,
              const RunSettings& settings) {
    return run_in_process(args, tests, settings).status;
}

}  // namespace test_runner
