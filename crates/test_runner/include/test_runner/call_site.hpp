#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace test_runner {

#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// Stand-in for std::source_location where the standard library lacks it
// (clang 14 with libstdc++): the same interface, filled from the compiler
// builtins at the call site.
class CallSite {
  public:
    static constexpr CallSite current(const char* file = __builtin_FILE(),
                                      std::uint_least32_t line = __builtin_LINE(),
                                      std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        CallSite site;
        site.file_ = file;
        site.line_ = line;
        site.column_ = column;
        return site;
    }
    [[nodiscard]] constexpr const char* file_name() const noexcept { return file_; }
    [[nodiscard]] constexpr const char* function_name() const noexcept { return ""; }
    [[nodiscard]] constexpr std::uint_least32_t line() const noexcept { return line_; }
    [[nodiscard]] constexpr std::uint_least32_t column() const noexcept { return column_; }

  private:
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};
#endif

// A position in a test source, as reports show it: file:line:column.
struct SourcePosition {
    const char* file = "";
    std::uint_least32_t line = 0;
    std::uint_least32_t column = 0;
};

// The position of a call to the function `callee`, written unqualified: the
// column of the callee's first letter. Compilers disagree on the column of a
// call (some give the opening parenthesis), so it is normalised here.
[[nodiscard]] constexpr SourcePosition position_of_call(const CallSite& site,
                                                        std::uint_least32_t callee_length) {
#if defined(__cpp_lib_source_location) && !defined(__clang__)
    const std::uint_least32_t column =
        site.column() > callee_length ? site.column() - callee_length : site.column();
#else
    (void)callee_length;
    const std::uint_least32_t column = site.column();
#endif
    return SourcePosition{site.file_name(), site.line(), column};
}

}  // namespace test_runner
