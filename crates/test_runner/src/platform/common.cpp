// The parts of the platform seam that the standard library already makes
// portable, shared by every system.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/environment.hpp"
#include "platform/platform.hpp"

namespace test_runner {

Environment Environment::process() {
    return Environment{[](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    }};
}

Environment Environment::of(std::map<std::string, std::string, std::less<>> variables) {
    return Environment{
        [vars = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) {
                return std::nullopt;
            }
            return it->second;
        }};
}

namespace platform {

std::optional<std::uint64_t> system_time_ns() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    if (ns < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(ns);
}

std::size_t logical_processors() {
    return std::thread::hardware_concurrency();
}

}  // namespace platform
}  // namespace test_runner
