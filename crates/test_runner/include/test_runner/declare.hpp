#pragma once

// Declaring a test where it is written.
//
//   TEST_RUNNER_TEST(parses_empty_input) { ... }
//   TEST_RUNNER_TEST(slow_path, test_runner::ignore("needs a network")) { ... }
//   TEST_RUNNER_TEST(rejects_bad_input, test_runner::should_fail("bad"),
//                    test_runner::TestKind::integration) { ... }
//
// defines a test function with that name and registers its descriptor with
// test_runner::test_main. The table form,
//
//   TEST_RUNNER_TABLE_TEST(parses_empty_input) { ... }
//   constexpr test_runner::TestDescriptor tests[] = {
//       test_runner::with(TEST_RUNNER_DESCRIPTOR(parses_empty_input), TestKind::integration)};
//
// defines the function and a constexpr descriptor without registering it, for
// an executable that hands its own table to test_main_static.
//
// Registered tests in a static library are linked only when something else
// in their object file is referenced, which is usually never: build such
// tests as an OBJECT library, or link the library whole
// ($<LINK_LIBRARY:WHOLE_ARCHIVE,lib> in CMake).
//
// Where the name stands. The descriptor's span is the name's span in the
// source, worked out by the compiler from the one position it reports for a
// macro: clang reports the closing parenthesis, g++ the start of the macro.
// - clang, no options: exact for any layout, since the name stands right
//   before the closing parenthesis.
// - clang, options: the declaration is taken to be on one line, written with
//   single spaces after the commas (as a formatter writes it).
// - g++: the name is taken to follow the opening parenthesis directly; when
//   that line would run past TEST_RUNNER_COLUMN_LIMIT columns (100 unless
//   defined otherwise) the name is taken to open the next line, indented four
//   columns more than the macro. That is the layout clang-format gives with a
//   100-column limit and a continuation indent of 4.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "test_runner/call_site.hpp"
#include "test_runner/descriptor.hpp"
#include "test_runner/source_file.hpp"

#ifndef TEST_RUNNER_COLUMN_LIMIT
#define TEST_RUNNER_COLUMN_LIMIT 100
#endif

namespace test_runner {

// Options of a declaration.
struct Ignore {
    std::optional<std::string_view> message = std::nullopt;
};

[[nodiscard]] constexpr Ignore ignore() {
    return {};
}
[[nodiscard]] constexpr Ignore ignore(std::string_view message) {
    return {message};
}
[[nodiscard]] constexpr ShouldFail should_fail() {
    return {ShouldFailMode::yes};
}
[[nodiscard]] constexpr ShouldFail should_fail(std::string_view expected_text) {
    return {ShouldFailMode::yes_with_text, expected_text};
}

namespace detail {

constexpr void apply(TestDescriptor& d, Ignore option) {
    d.ignore = true;
    d.ignore_message = option.message;
}
constexpr void apply(TestDescriptor& d, ShouldFail option) {
    d.should_fail = option;
}
constexpr void apply(TestDescriptor& d, TestKind kind) {
    d.kind = kind;
}

struct NameSpan {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// Where the name starts, from the position the compiler reports for the
// macro (see the layout notes above).
[[nodiscard]] constexpr NameSpan locate_name(std::uint64_t line, std::uint64_t column,
                                             std::size_t macro_length, std::size_t name_length,
                                             std::size_t options_length, bool has_options) {
#if defined(__clang__)
    (void)macro_length;
    // `column` is the closing parenthesis.
    const std::size_t before = name_length + (has_options ? 2 + options_length : 0);
    return {line, column > before ? column - before : 1};
#else
    (void)options_length;
    // `column` is the first letter of the macro's name.
    const std::size_t tail = has_options ? 1 : 3;  // "," or ") {"
    if (column - 1 + macro_length + 1 + name_length + tail <= TEST_RUNNER_COLUMN_LIMIT) {
        return {line, column + macro_length + 1};
    }
    return {line + 1, column + 4};
#endif
}

template <class... Options>
[[nodiscard]] constexpr TestDescriptor describe(std::string_view name, std::string_view file,
                                                CallSite site, std::size_t macro_length,
                                                std::size_t options_length, TestFn fn,
                                                Options... options) {
    TestDescriptor d;
    d.name = name;
    d.source_file = file;
    const NameSpan start = locate_name(site.line(), site.column(), macro_length, name.size(),
                                       options_length, sizeof...(Options) > 0);
    d.start_line = start.line;
    d.start_col = start.column;
    d.end_line = start.line;
    d.end_col = start.column + name.size();
    d.test_fn = fn;
    (apply(d, options), ...);
    return d;
}

// One registered test: a node of an intrusive list whose head is
// constant-initialised, so registering allocates nothing and works whatever
// order the translation units' static initialisers run in.
class Registration {
  public:
    // Keeps a pointer, not a copy: the descriptor is a constant of static
    // storage, so registering costs one store and no code to build it.
    explicit Registration(const TestDescriptor* descriptor) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    [[nodiscard]] const TestDescriptor& descriptor() const noexcept { return *descriptor_; }
    [[nodiscard]] const Registration* next() const noexcept { return next_; }

  private:
    const TestDescriptor* descriptor_;
    const Registration* next_;
};

// The most recently registered test, or null.
[[nodiscard]] const Registration* first_registration() noexcept;

}  // namespace detail

// A copy of `descriptor` with `options` applied, for tables.
template <class... Options>
[[nodiscard]] constexpr TestDescriptor with(TestDescriptor descriptor, Options... options) {
    (detail::apply(descriptor, options), ...);
    return descriptor;
}

}  // namespace test_runner

#define TEST_RUNNER_DESCRIBE_(macro, name, ...)                                                   \
    ::test_runner::detail::describe(#name, TEST_RUNNER_FILE_, ::test_runner::CallSite::current(), \
                                    sizeof(macro) - 1, sizeof(#__VA_ARGS__) - 1,                  \
                                    &::test_runner::test_fn<&name> __VA_OPT__(, ) __VA_ARGS__)

#define TEST_RUNNER_TEST(name, ...)                                                   \
    static void name();                                                               \
    static constexpr ::test_runner::TestDescriptor test_runner_declared_##name =      \
        TEST_RUNNER_DESCRIBE_("TEST_RUNNER_TEST", name __VA_OPT__(, ) __VA_ARGS__);   \
    static const ::test_runner::detail::Registration test_runner_registration_##name{ \
        &test_runner_declared_##name};                                                \
    static void name()

#define TEST_RUNNER_DESCRIPTOR(name) test_runner_descriptor_##name

#define TEST_RUNNER_TABLE_TEST(name, ...)                                                 \
    static void name();                                                                   \
    static constexpr ::test_runner::TestDescriptor TEST_RUNNER_DESCRIPTOR(name) =         \
        TEST_RUNNER_DESCRIBE_("TEST_RUNNER_TABLE_TEST", name __VA_OPT__(, ) __VA_ARGS__); \
    static void name()
