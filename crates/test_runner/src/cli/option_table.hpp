#pragma once

// The options the runner accepts, in the order the help output lists them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace test_runner::detail {

// One id per option, in table order; the id is the option's index.
enum class OptionId : std::uint8_t {
    include_ignored,
    ignored,
    force_run_in_process,
    exclude_should_fail,
    test,
    bench,
    list,
    fail_fast,
    help,
    logfile,
    no_capture,
    nocapture,
    test_threads,
    skip,
    quiet,
    exact,
    color,
    format,
    show_output,
    unstable,
    report_time,
    ensure_time,
    shuffle,
    shuffle_seed,
    // Beyond the help output, whose text is fixed: documented in the guide.
    tags,
    show_tags,
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(OptionId::show_tags) + 1;

enum class OptionKind : std::uint8_t { flag, valued, repeatable };

struct OptionSpec {
    OptionId id;
    char short_name = '\0';  // '\0' when the option has none
    std::string_view long_name;
    std::string_view hint;  // value hint of valued and repeatable options
    OptionKind kind = OptionKind::flag;
    bool hidden = false;  // accepted, but left out of the help output
    std::string_view description;
};

[[nodiscard]] std::span<const OptionSpec> option_table();
[[nodiscard]] const OptionSpec& option(OptionId id);
[[nodiscard]] const OptionSpec* find_long_option(std::string_view name);
[[nodiscard]] const OptionSpec* find_short_option(std::string_view letter);

// The name errors use: the long name, or the letter of a short-only option.
[[nodiscard]] std::string_view option_name(const OptionSpec& spec);

}  // namespace test_runner::detail
