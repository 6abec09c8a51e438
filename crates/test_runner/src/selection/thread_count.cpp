#include "selection/thread_count.hpp"

#include <limits>

namespace test_runner {

std::optional<std::size_t> parse_positive_count(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::size_t>(c - '0');
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (value == 0) {
        return std::nullopt;
    }
    return value;
}

std::variant<std::size_t, FatalError> resolve_thread_count(const RunOptions& options,
                                                           const SelectionContext& context) {
    if (options.test_threads) {
        return *options.test_threads;
    }
    if (const std::optional<ThreadsVariable>& variable = options.threads_variable) {
        if (variable->count) {
            return *variable->count;
        }
        return FatalError{variable->error};
    }
    const std::size_t processors = context.logical_processors ? context.logical_processors() : 0;
    return processors == 0 ? std::size_t{1} : processors;
}

}  // namespace test_runner
