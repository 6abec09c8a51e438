/*
 * Parses positive counts and settles how many tests run at once, stopping at the first source that
 * is present.
 */
#include "selection/thread_count.hpp"

#include <cstdint>

#include "text/decimal.hpp"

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
    // A variable that is set but has no count ends the run with its error instead of falling back
    // to the processors; with the option given, that error is not looked at.
    if (const std::optional<ThreadsVariable>& variable = options.threads_variable) {
        if (variable->count) {
            return *variable->count;
        }
        return FatalError{variable->error};
    }
    // The callback may be unset, which counts as zero processors.
    const std::size_t processors = context.logical_processors ? context.logical_processors() : 0;
    return processors == 0 ? std::size_t{1} : processors;
}

}  // namespace test_runner
