#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace test_runner {

// Every environment variable the runner reads goes through one of these, so
// tests can hand the runner an environment of their own.
struct Environment {
    std::function<std::optional<std::string>(std::string_view name)> lookup;

    [[nodiscard]] std::optional<std::string> get(std::string_view name) const {
        return lookup ? lookup(name) : std::nullopt;
    }

    // The process environment.
    [[nodiscard]] static Environment process();
    // A fixed environment holding exactly `variables`.
    [[nodiscard]] static Environment of(std::map<std::string, std::string, std::less<>> variables);
};

}  // namespace test_runner
