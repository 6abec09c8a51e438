#include "selection/thread_count.hpp"

#include <cstdint>
#include <string>

#include "cli/number.hpp"
#include "text/utf8.hpp"

namespace test_runner {

std::optional<std::size_t> parse_positive_count(std::string_view text) {
    const detail::ParsedNumber count = detail::parse_unsigned(text, SIZE_MAX);
    if (!count.value || *count.value == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*count.value);
}

std::variant<std::size_t, FatalError> resolve_thread_count(const RunOptions& options,
                                                           const SelectionContext& context) {
    if (options.test_threads) {
        return *options.test_threads;
    }
    constexpr std::string_view variable = "TEST_THREADS";
    if (const std::optional<std::string> value = context.env.get(variable)) {
        if (const std::optional<std::size_t> count = parse_positive_count(*value)) {
            return *count;
        }
        // The value is echoed to the console, so it must not carry broken UTF-8 there.
        return FatalError{std::string(variable) + " is `" + utf8_lossy(*value) +
                          "`, should be a positive integer."};
    }
    const std::size_t processors = context.logical_processors ? context.logical_processors() : 0;
    return processors == 0 ? std::size_t{1} : processors;
}

}  // namespace test_runner
