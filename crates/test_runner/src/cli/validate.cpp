/*
 * Builds the RunOptions of a run from scanned arguments, with some settings also taken from the
 * environment. validate_options first learns whether unstable options are on, then passes that
 * answer to the checks that depend on it, while small helpers each settle one value or return an
 * error. Faults on the command line come back as CliError, and malformed time or seed variables as
 * FatalError. Options are filled in a local object, so a failure hands back the error alone.
 */
#include "cli/validate.hpp"

#include <string>
#include <string_view>

#include "cli/run_environment.hpp"
#include "cli/time_thresholds.hpp"
#include "text/decimal.hpp"
#include "text/utf8.hpp"

namespace test_runner::detail {

namespace {

constexpr std::string_view unstable_tail = " together with -U unstable-options";

// Replacing invalid UTF-8 changes the bytes, so input that comes back equal was valid.
[[nodiscard]] bool is_text(std::string_view bytes) {
    return utf8_lossy(bytes) == bytes;
}

// For "flag" and "shuffle" this reads: The "shuffle" flag is only accepted together with -U
// unstable-options.
[[nodiscard]] CliError only_with_unstable(std::string_view what, std::string_view name) {
    return {"The \"" + std::string(name) + "\" " + std::string(what) + " is only accepted" +
            std::string(unstable_tail)};
}

// Set to anything but the single character 0.
[[nodiscard]] bool env_switch(const Environment& env, std::string_view name) {
    const std::optional<std::string> value = env.get(name);
    return value && *value != "0";
}

// Whether `-U unstable-options` was given and allowed.
[[nodiscard]] std::variant<bool, CliError> unstable_enabled(const ScannedArgs& args,
                                                            const Environment& env) {
    const std::optional<std::string> value = args.value(OptionId::unstable);
    if (!value) {
        return false;
    }
    // Any valid text allows -U, even 0, unlike the switches read by env_switch. This comes before
    // the look at the option's value, so a misspelled -U without the variable reports the
    // variable.
    const std::optional<std::string> allow = env.get("TEST_ALLOW_UNSTABLE");
    if (!allow || !is_text(*allow)) {
        return CliError{"the option `U` is only accepted when TEST_ALLOW_UNSTABLE is set"};
    }
    if (*value != "unstable-options") {
        return CliError{"Unrecognized option to `U`"};
    }
    return true;
}

// The option wins over TEST_SHUFFLE_SEED, which is not even read when the option is given. An
// empty optional means that no seed was supplied, which keeps a seed of 0 distinct from none.
[[nodiscard]] std::variant<std::optional<std::uint64_t>, CliError, FatalError> read_shuffle_seed(
    const ScannedArgs& args, const Environment& env, bool unstable) {
    if (const std::optional<std::string> given = args.value(OptionId::shuffle_seed)) {
        if (!unstable) {
            return only_with_unstable("option", "shuffle-seed");
        }
        const ParsedNumber seed = parse_unsigned(*given);
        if (!seed.value) {
            return CliError{"argument for --shuffle-seed must be a number (error: " +
                            std::string(seed.error) + ")"};
        }
        return seed.value;
    }
    // Without unstable options the variable is ignored, while the option above is refused.
    if (!unstable) {
        return std::nullopt;
    }
    const std::optional<std::string> value = env.get("TEST_SHUFFLE_SEED");
    if (!value) {
        return std::nullopt;
    }
    const ParsedNumber seed = parse_unsigned(*value);
    if (!seed.value) {
        // The value may hold any bytes, so it is made valid UTF-8 before it goes into the message.
        return FatalError{"TEST_SHUFFLE_SEED is `" + utf8_lossy(*value) + "`, should be a number."};
    }
    return seed.value;
}

// An empty optional means the option was absent; a given count is at least 1.
[[nodiscard]] std::variant<std::optional<std::size_t>, CliError> read_test_threads(
    const ScannedArgs& args) {
    const std::optional<std::string> given = args.value(OptionId::test_threads);
    if (!given) {
        return std::nullopt;
    }
    // SIZE_MAX is passed as the limit so that the cast to size_t at the end loses nothing where
    // size_t is narrower than 64 bits.
    const ParsedNumber count = parse_unsigned(*given, SIZE_MAX);
    if (!count.value) {
        return CliError{"argument for --test-threads must be a number > 0 (error: " +
                        std::string(count.error) + ")"};
    }
    if (*count.value == 0) {
        return CliError{"argument for --test-threads must not be 0"};
    }
    return static_cast<std::size_t>(*count.value);
}

// An absent option and "auto" give the same result. The comparison is exact, so "Always" is an
// error.
[[nodiscard]] std::variant<ColorMode, CliError> color_mode(const ScannedArgs& args) {
    const std::optional<std::string> given = args.value(OptionId::color);
    if (!given || *given == "auto") {
        return ColorMode::automatic;
    }
    if (*given == "always") {
        return ColorMode::always;
    }
    if (*given == "never") {
        return ColorMode::never;
    }
    return CliError{"argument for --color must be auto, always, or never (was " +
                    utf8_lossy(*given) + ")"};
}

// An explicit --format wins over --quiet: both with "pretty" give pretty, --quiet alone gives
// terse, and neither gives pretty.
[[nodiscard]] std::variant<OutputFormat, CliError> output_format(const ScannedArgs& args,
                                                                 bool unstable) {
    const std::optional<std::string> given = args.value(OptionId::format);
    if (!given) {
        return args.given(OptionId::quiet) ? OutputFormat::terse : OutputFormat::pretty;
    }
    if (*given == "pretty") {
        return OutputFormat::pretty;
    }
    if (*given == "terse") {
        return OutputFormat::terse;
    }
    if (*given == "json" || *given == "junit") {
        // The unstable check applies only to a recognised name, so a misspelled format gets the
        // list of valid ones whether or not -U was given.
        if (!unstable) {
            return only_with_unstable("format", *given);
        }
        return *given == "json" ? OutputFormat::json : OutputFormat::junit;
    }
    return CliError{"argument for --format must be pretty, terse, json or junit (was " +
                    utf8_lossy(*given) + ")"};
}

}  // namespace

// The order of the steps decides which fault is reported, so moving one changes what the user
// sees. unstable_enabled has to stay first, since the flag, shuffle, seed and format checks use
// its answer.
std::variant<RunOptions, CliError, FatalError> validate_options(const ScannedArgs& args,
                                                                const Environment& env) {
    using Id = OptionId;
    RunOptions options;

    auto unstable_result = unstable_enabled(args, env);
    if (auto* error = std::get_if<CliError>(&unstable_result)) {
        return std::move(*error);
    }
    const bool unstable_on = std::get<bool>(unstable_result);

    // With several of these flags given and unstable options off, the error names the first in
    // this list, not the first on the command line.
    for (const OptionId flag : {Id::force_run_in_process, Id::exclude_should_fail, Id::fail_fast,
                                Id::report_time, Id::ensure_time}) {
        if (args.given(flag) && !unstable_on) {
            return only_with_unstable("flag", option(flag).long_name);
        }
    }
    options.force_run_in_process = args.given(Id::force_run_in_process);
    options.exclude_should_fail = args.given(Id::exclude_should_fail);
    options.fail_fast = args.given(Id::fail_fast);

    // Either flag makes the time variables count, and --ensure-time also sets error_on_excess.
    // With neither, they are not read, so a malformed one cannot stop the run.
    if (args.given(Id::report_time) || args.given(Id::ensure_time)) {
        auto times = read_time_options(args.given(Id::ensure_time), env);
        if (auto* error = std::get_if<FatalError>(&times)) {
            return std::move(*error);
        }
        options.time_options = std::get<TimeOptions>(times);
    }

    if (args.given(Id::shuffle) && !unstable_on) {
        return only_with_unstable("flag", "shuffle");
    }
    // TEST_SHUFFLE without unstable options is ignored, not refused like the flag. With them, 1
    // turns shuffling on and 0 does not, but 0 cannot cancel a given --shuffle.
    options.shuffle = args.given(Id::shuffle) || (unstable_on && env_switch(env, "TEST_SHUFFLE"));

    auto seed = read_shuffle_seed(args, env, unstable_on);
    if (auto* error = std::get_if<CliError>(&seed)) {
        return std::move(*error);
    }
    if (auto* error = std::get_if<FatalError>(&seed)) {
        return std::move(*error);
    }
    // A seed does not switch shuffling on here: the two settings are stored independently.
    options.shuffle_seed = std::get<std::optional<std::uint64_t>>(seed);

    options.exact = args.given(Id::exact);
    options.list = args.given(Id::list);
    options.skip = args.values(Id::skip);
    options.bench_benchmarks = args.given(Id::bench);
    // --bench alone turns tests off, --bench with --test keeps both, and with neither only tests
    // run.
    options.run_tests = !args.given(Id::bench) || args.given(Id::test);
    options.logfile = args.value(Id::logfile);

    if (args.given(Id::include_ignored) && args.given(Id::ignored)) {
        return CliError{"the options --include-ignored and --ignored are mutually exclusive"};
    }
    // The check above leaves at most one of the two flags set, so the order of these conditions
    // does not matter.
    options.ignored = args.given(Id::include_ignored) ? IgnoredMode::include
                      : args.given(Id::ignored)       ? IgnoredMode::only
                                                      : IgnoredMode::normal;

    options.filters = args.filters;

    // Both spellings of the option count, and the variable needs no -U. Setting it to 0 does not
    // undo a given flag.
    options.nocapture = args.given(Id::no_capture) || args.given(Id::nocapture) ||
                        env_switch(env, "TEST_NOCAPTURE");

    auto threads = read_test_threads(args);
    if (auto* error = std::get_if<CliError>(&threads)) {
        return std::move(*error);
    }
    options.test_threads = std::get<std::optional<std::size_t>>(threads);

    auto colour = color_mode(args);
    if (auto* error = std::get_if<CliError>(&colour)) {
        return std::move(*error);
    }
    options.color = std::get<ColorMode>(colour);

    auto format_result = output_format(args, unstable_on);
    if (auto* error = std::get_if<CliError>(&format_result)) {
        return std::move(*error);
    }
    options.format = std::get<OutputFormat>(format_result);
    // Keeps a chosen format apart from the default, since pretty can be either. --quiet counts as
    // a choice too.
    options.format_given = args.given(Id::format) || args.given(Id::quiet);

    options.show_output = args.given(Id::show_output);

    // Every occurrence of --tags adds to the same options.tags, in command-line order, until one
    // is rejected.
    for (const std::string& expression : args.values(Id::tags)) {
        if (!add_tag_expression(expression, options.tags)) {
            return CliError{"--tags is `" + utf8_lossy(expression) + "`, " +
                            std::string(tag_expression_rule)};
        }
    }
    options.show_tags = args.given(Id::show_tags);

    // Called last, so that it receives options already settled from the command line.
    if (std::optional<CliError> error = read_run_environment(options, env)) {
        return std::move(*error);
    }
    return options;
}

}  // namespace test_runner::detail
