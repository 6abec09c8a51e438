/*
 * Reads the environment variables of a run into RunOptions after the command line has filled its
 * part: threads and tags given there win over their variables, while the test filter variable is
 * added to the filters. Malformed values are handled in three ways. Shard and tag variables end
 * the reading with a CliError; the thread, time limit, retry and repeat variables leave an error
 * text in the options; a malformed stack size just counts as not given.
 */
#include "cli/run_environment.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "selection/thread_count.hpp"
#include "test_runner/declare.hpp"
#include "text/decimal.hpp"
#include "text/utf8.hpp"

namespace test_runner::detail {

namespace {

// Everything the colour palette may consult.
constexpr std::array<std::string_view, 5> terminal_variables = {"TERM", "TERMINFO", "TERMINFO_DIRS",
                                                                "HOME", "MSYSCON"};

// A path variable; set but empty counts as unset, the shell's way to turn
// one off.
std::optional<std::string> path_variable(const Environment& env, std::string_view name) {
    std::optional<std::string> value = env.get(name);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::variant<std::size_t, CliError> shard_number(std::string_view name, const std::string& value) {
    const ParsedNumber number = parse_unsigned(value, SIZE_MAX);
    if (!number.value) {
        return CliError{std::string(name) + " must be a number (was `" + utf8_lossy(value) +
                        "`: " + std::string(number.error) + ")"};
    }
    return static_cast<std::size_t>(*number.value);
}

// TEST_TOTAL_SHARDS and TEST_SHARD_INDEX come as a pair; one without the
// other would make every machine run everything or nothing.
std::variant<std::optional<Shard>, CliError> read_shard(const Environment& env) {
    // Only a missing variable counts as unset here: an empty one goes on to the number check,
    // unlike the path variables.
    const std::optional<std::string> total_text = env.get("TEST_TOTAL_SHARDS");
    const std::optional<std::string> index_text = env.get("TEST_SHARD_INDEX");
    if (!total_text && !index_text) {
        return std::nullopt;
    }
    if (!total_text) {
        return CliError{"TEST_SHARD_INDEX is set without TEST_TOTAL_SHARDS"};
    }
    if (!index_text) {
        return CliError{"TEST_TOTAL_SHARDS is set without TEST_SHARD_INDEX"};
    }
    auto total = shard_number("TEST_TOTAL_SHARDS", *total_text);
    if (auto* error = std::get_if<CliError>(&total)) {
        return std::move(*error);
    }
    auto index = shard_number("TEST_SHARD_INDEX", *index_text);
    if (auto* error = std::get_if<CliError>(&index)) {
        return std::move(*error);
    }
    const Shard shard{std::get<std::size_t>(index), std::get<std::size_t>(total)};
    // Tested before the range check, because every index is at least 0 and a total of 0 would
    // otherwise be reported as a bad index.
    if (shard.total == 0) {
        return CliError{"TEST_TOTAL_SHARDS must not be 0"};
    }
    // Indexes start at 0: a total of 3 admits 0, 1 and 2.
    if (shard.index >= shard.total) {
        return CliError{"TEST_SHARD_INDEX must be less than TEST_TOTAL_SHARDS (was " +
                        std::to_string(shard.index) + " of " + std::to_string(shard.total) + ")"};
    }
    return shard;
}

// TEST_TAGS, when the command line gives no --tags. Set but empty selects
// nothing out, as if unset.
std::variant<TagFilter, CliError> read_tags(const Environment& env) {
    constexpr std::string_view variable = "TEST_TAGS";
    const std::optional<std::string> value = env.get(variable);
    TagFilter filter;
    if (!value || value->empty()) {
        return filter;
    }
    if (!add_tag_expression(*value, filter)) {
        return CliError{std::string(variable) + " is `" + utf8_lossy(*value) + "`, " +
                        std::string(tag_expression_rule)};
    }
    return filter;
}

}  // namespace

std::optional<std::chrono::nanoseconds> parse_seconds(std::string_view text) {
    // Digits, then optionally a point and up to nine more: nanoseconds at
    // most, and nothing a locale could read differently.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // True for an empty part too, so the test below has to deal with missing digits itself.
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // `2` and `.5` pass, `2.` and `.` are refused. A tenth decimal is refused rather than cut off,
    // and a second point fails the digit test of the fraction.
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) ||
        fraction.size() > 9 || (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    constexpr std::uint64_t max_seconds = 1'000'000'000;  // 31 years: surely a mistake
    const ParsedNumber seconds =
        whole.empty() ? ParsedNumber{0, {}} : parse_unsigned(whole, max_seconds);
    if (!seconds.value) {
        return std::nullopt;
    }
    // Pads the fraction to nine digits, so that its length sets the scale: `.5` becomes 500000000
    // and `.05` becomes 50000000.
    std::uint64_t nanos = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        nanos =
            nanos * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    }
    // With seconds limited to 10^9 the sum stays near 10^18 at most, which fits a signed 64-bit
    // count.
    const std::chrono::nanoseconds limit(
        static_cast<std::int64_t>(*seconds.value * 1'000'000'000 + nanos));
    // The result must be positive, so `0` and `0.000` count as malformed.
    if (limit.count() == 0) {
        return std::nullopt;
    }
    return limit;
}

std::optional<std::size_t> parse_min_stack(std::string_view text) {
    const ParsedNumber size = parse_unsigned(text, SIZE_MAX);
    if (!size.value) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*size.value);
}

bool add_tag_expression(std::string_view expression, TagFilter& filter) {
    // Alternatives gather in a local list that starts with one empty term, and they reach filter
    // only once the whole expression is accepted. `slow,-db|smoke` gives two terms: slow required
    // with db excluded, then smoke required.
    std::vector<TagTerm> terms(1);
    for (std::string_view rest = expression;;) {
        const std::size_t end = rest.find_first_of(",|");
        std::string_view item = rest.substr(0, end);
        // Only one leading `-` is taken as the sign; a further one stays in the tag and is left to
        // valid_tag.
        const bool excluded = item.starts_with('-');
        if (excluded) {
            item.remove_prefix(1);
        }
        if (!valid_tag(item)) {
            return false;
        }
        (excluded ? terms.back().excluded : terms.back().required).emplace_back(item);
        if (end == std::string_view::npos) {
            break;
        }
        // A comma keeps adding to the current term, a bar opens the next one.
        if (rest[end] == '|') {
            terms.emplace_back();
        }
        rest.remove_prefix(end + 1);
    }
    // Appends, so repeated calls widen the choice: each term is one more alternative.
    filter.any_of.insert(filter.any_of.end(), std::make_move_iterator(terms.begin()),
                         std::make_move_iterator(terms.end()));
    return true;
}

// Expects test_threads, tags and filters to hold the command line's values already. Returns
// nothing on success. On an error the fields read before it are already filled and the later ones
// are not, so options must not be taken as complete then.
std::optional<CliError> read_run_environment(RunOptions& options, const Environment& env) {
    // --test-threads wins without the variable being read.
    if (!options.test_threads) {
        constexpr std::string_view variable = "TEST_THREADS";
        if (const std::optional<std::string> value = env.get(variable)) {
            // An empty TEST_THREADS is not treated as unset, and a failed parse still sets
            // threads_variable, with an error text in place of the count.
            ThreadsVariable threads;
            threads.count = parse_positive_count(*value);
            if (!threads.count) {
                // The value is echoed to the console, so it must not carry broken UTF-8 there.
                threads.error = std::string(variable) + " is `" + utf8_lossy(*value) +
                                "`, should be a positive integer.";
            }
            options.threads_variable = std::move(threads);
        }
    }
    // An empty value is treated as unset for this variable, TEST_RETRIES and TEST_REPEAT. A bad
    // value leaves time_limit empty and says why in time_limit_error.
    if (const std::optional<std::string> value = env.get("TEST_TIME_LIMIT");
        value && !value->empty()) {
        options.time_limit = parse_seconds(*value);
        if (!options.time_limit) {
            options.time_limit_error = "TEST_TIME_LIMIT is `" + utf8_lossy(*value) +
                                       "`, should be a positive number of seconds (such as 2.5).";
        }
    }
    if (const std::optional<std::string> value = env.get("TEST_RETRIES");
        value && !value->empty()) {
        constexpr std::uint64_t max_retries = 1000;
        const ParsedNumber count = parse_unsigned(*value, max_retries);
        if (count.value) {
            options.retries = static_cast<std::uint32_t>(*count.value);
        } else {
            options.retries_error = "TEST_RETRIES is `" + utf8_lossy(*value) +
                                    "`, should be a whole number from 0 to 1000.";
        }
    }
    if (const std::optional<std::string> value = env.get("TEST_REPEAT"); value && !value->empty()) {
        constexpr std::uint64_t max_rounds = 1'000'000;
        const ParsedNumber count = parse_unsigned(*value, max_rounds);
        // Zero rounds would run nothing, so 0 is refused here although TEST_RETRIES accepts it.
        if (count.value && *count.value > 0) {
            options.repeat = static_cast<std::uint32_t>(*count.value);
        } else {
            options.repeat_error = "TEST_REPEAT is `" + utf8_lossy(*value) +
                                   "`, should be a whole number from 1 to 1000000.";
        }
    }
    if (const std::optional<std::string> value = env.get("MIN_STACK")) {
        options.min_stack = parse_min_stack(*value);
    }

    const std::optional<std::string> no_color = env.get("NO_COLOR");
    options.no_color = no_color && !no_color->empty();
    std::map<std::string, std::string, std::less<>> terminal;
    // Unset variables stay out of the map and empty ones are kept, so the two can still be told
    // apart.
    for (const std::string_view name : terminal_variables) {
        if (std::optional<std::string> value = env.get(name)) {
            terminal.emplace(std::string(name), std::move(*value));
        }
    }
    options.terminal = Environment::of(std::move(terminal));

    auto shard = read_shard(env);
    if (auto* error = std::get_if<CliError>(&shard)) {
        return std::move(*error);
    }
    options.engine.shard = std::get<std::optional<Shard>>(shard);
    options.engine.shard_status_file = path_variable(env, "TEST_SHARD_STATUS_FILE");
    options.engine.premature_exit_file = path_variable(env, "TEST_PREMATURE_EXIT_FILE");
    options.engine.xml_output_file = path_variable(env, "XML_OUTPUT_FILE");
    options.trace_file = path_variable(env, "TEST_TRACE_FILE");
    // Only the exact value `1` switches this on; `true` or `01` do not. TEST_RUNNER_LIST_TAGS
    // below works the same way.
    const std::optional<std::string> isolate = env.get("TEST_ISOLATE");
    options.isolation.enabled = isolate && *isolate == "1";
    options.isolation.channel = path_variable(env, isolated_child_variable);
    // The command line's tags, read already, win over the variable's.
    if (options.tags.any_of.empty()) {
        // Not reached when --tags was given, so a malformed TEST_TAGS is no error then.
        auto tags = read_tags(env);
        if (auto* error = std::get_if<CliError>(&tags)) {
            return std::move(*error);
        }
        options.tags = std::move(std::get<TagFilter>(tags));
    }
    const std::optional<std::string> list_tags = env.get("TEST_RUNNER_LIST_TAGS");
    options.list_tags = list_tags && *list_tags == "1";
    // The engine's test filter is one more free filter argument.
    if (std::optional<std::string> only = env.get("TESTBRIDGE_TEST_ONLY"); only && !only->empty()) {
        // Joins the command line's filters instead of replacing them.
        options.filters.push_back(std::move(*only));
    }
    return std::nullopt;
}

}  // namespace test_runner::detail
