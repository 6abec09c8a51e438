// The parts of the platform seam that the standard library already makes
// portable, shared by every system.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TEST_RUNNER_HAS_CXXABI 1
#endif

#include "platform/environment.hpp"
#include "platform/platform.hpp"

namespace test_runner {

Environment Environment::process() {
    return Environment{[](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminating zero, which a string_view need not have, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        // Copied because a later change to the environment may overwrite getenv's storage. A
        // variable set to nothing yields an empty string, not nullopt.
        return std::string(value);
    }};
}

Environment Environment::of(std::map<std::string, std::string, std::less<>> variables) {
    return Environment{
        [vars = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            // The map's transparent comparator (std::less<>) lets the string_view be looked up
            // without building a string.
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
    // A negative count cast to unsigned would wrap round to a time far in the future.
    if (ns < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(ns);
}

std::size_t logical_processors() {
    return std::thread::hardware_concurrency();
}

std::optional<std::string> current_exception_type_name() {
#if defined(TEST_RUNNER_HAS_CXXABI)
    // The Itanium ABI, which g++ and clang follow on every system the runner
    // builds for, MinGW included.
    const std::type_info* type = abi::__cxa_current_exception_type();
    // Null when no exception is being handled.
    if (type == nullptr) {
        return std::nullopt;
    }
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it is released with std::free, on each way
    // out. It turns "i" into "int".
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled != nullptr) {
        return std::string(demangled.get());
    }
    // If demangling fails, the mangled name still tells the reader something.
    return std::string(type->name());
#else
    return std::nullopt;
#endif
}

}  // namespace platform
}  // namespace test_runner
