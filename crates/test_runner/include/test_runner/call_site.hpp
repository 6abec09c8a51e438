#pragma once

#include <cstdint>
#include <version>

#include "test_runner/source_file.hpp"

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

namespace detail {
// The column where the name of the function called at `line` ends up
// written, given the column of the call's opening parenthesis: read from the
// source, so that template arguments and forwarded call sites count. Falls
// back to `paren_column - callee_length` when the source cannot be read.
// A relative `file` is read under `root`, the project's root directory.
[[nodiscard]] std::uint_least32_t callee_column(const char* file, const char* root,
                                                std::uint_least32_t line,
                                                std::uint_least32_t paren_column,
                                                std::uint_least32_t callee_length);
// The column of the callee's own name in a call starting at `start_column`,
// past any "name::" qualifiers, read from the source; `start_column` when
// the source cannot be read.
[[nodiscard]] std::uint_least32_t unqualified_column(const char* file, const char* root,
                                                     std::uint_least32_t line,
                                                     std::uint_least32_t start_column);
}  // namespace detail

// The position of a call to the function `callee`, written unqualified: the
// column of the callee's first letter, past qualifiers and before template
// arguments. Compilers disagree on the column of a call (g++ gives the
// opening parenthesis, clang the start of a qualified name), so it is
// normalised here, from the source when it can be read. A
// helper that takes a CallSite and passes it on gets the column of its own
// name, whatever `callee_length` says.
//
// The source is found where the compiler knew it: at the file name it
// recorded, or, when the build made that name relative to the project's
// root, under TEST_RUNNER_SOURCE_ROOT, the root the build names (the same in
// every translation unit of a project). Never through the directory the
// process runs in, so a position is the same wherever it runs.
[[nodiscard]] inline SourcePosition position_of_call(const CallSite& site,
                                                     std::uint_least32_t callee_length) {
#if defined(__cpp_lib_source_location) && !defined(__clang__)
    const std::uint_least32_t column = detail::callee_column(
        site.file_name(), TEST_RUNNER_SOURCE_ROOT, site.line(), site.column(), callee_length);
#else
    (void)callee_length;
    const std::uint_least32_t column = detail::unqualified_column(
        site.file_name(), TEST_RUNNER_SOURCE_ROOT, site.line(), site.column());
#endif
    return SourcePosition{site.file_name(), site.line(), column};
}

}  // namespace test_runner
