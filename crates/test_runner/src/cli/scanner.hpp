#pragma once

// Splits the arguments after the program path into options and filters,
// without judging what the values mean.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/option_table.hpp"
#include "outcome.hpp"

namespace test_runner::detail {

struct ScannedArgs {
    // One entry per occurrence of each option; a flag's entries are empty.
    std::array<std::vector<std::string>, option_count> occurrences;
    std::vector<std::string> filters;

    [[nodiscard]] bool given(OptionId id) const {
        return !occurrences[static_cast<std::size_t>(id)].empty();
    }
    [[nodiscard]] std::optional<std::string> value(OptionId id) const {
        const auto& values = occurrences[static_cast<std::size_t>(id)];
        if (values.empty()) {
            return std::nullopt;
        }
        return values.front();
    }
    [[nodiscard]] const std::vector<std::string>& values(OptionId id) const {
        return occurrences[static_cast<std::size_t>(id)];
    }
};

// Fails on an unknown option, a flag given a value, a valued option with
// nothing left to take, or a repeated option that is not repeatable.
[[nodiscard]] std::variant<ScannedArgs, CliError> scan_arguments(std::span<const std::string> args);

}  // namespace test_runner::detail
