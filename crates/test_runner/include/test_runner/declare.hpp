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
// A test declared in a named namespace is named after it: `billing::opens`
// (see names.hpp). TEST_RUNNER_SUITE(billing) { ... } is that namespace.
// The table forms keep the name as written.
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "test_runner/call_site.hpp"
#include "test_runner/descriptor.hpp"
#include "test_runner/names.hpp"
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

// A tag is a word of letters, digits and `_ . : / + -`, not starting with
// `-`: it must survive a comma-separated TEST_TAGS and a CTest label list.
[[nodiscard]] constexpr bool valid_tag(std::string_view tag) {
    if (tag.empty() || tag.front() == '-') {
        return false;
    }
    for (const char c : tag) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view("_.:/+-").find(c) != std::string_view::npos;
        if (!word) {
            return false;
        }
    }
    return true;
}

template <std::size_t N>
struct Tags {
    std::array<std::string_view, N> names;
};

namespace detail {
// Not constexpr: reaching it stops the compilation with this name.
void tag_is_empty_starts_with_a_dash_or_has_a_character_outside_letters_digits_and_punctuation();
}  // namespace detail

// test_runner::tags("slow", "db"): the tags TEST_TAGS selects by and CTest
// discovery turns into labels.
template <class... Names>
[[nodiscard]] consteval Tags<sizeof...(Names)> tags(const Names&... names) {
    Tags<sizeof...(Names)> result{{std::string_view(names)...}};
    for (const std::string_view tag : result.names) {
        if (!valid_tag(tag)) {
            detail::
                tag_is_empty_starts_with_a_dash_or_has_a_character_outside_letters_digits_and_punctuation();
        }
    }
    return result;
}

namespace detail {

template <class T>
inline constexpr std::size_t tag_count = 0;
template <std::size_t N>
inline constexpr std::size_t tag_count<Tags<N>> = N;
template <class T>
inline constexpr bool is_tags = false;
template <std::size_t N>
inline constexpr bool is_tags<Tags<N>> = true;

// The tags among a declaration's options, gathered into one array that the
// declaration keeps as a static constant for its descriptors to point at.
// Most declarations have no options: they take the plain overload, which
// costs the compiler less.
[[nodiscard]] constexpr std::array<std::string_view, 0> tags_of() {
    return {};
}
template <class... Options>
[[nodiscard]] constexpr auto tags_of(const Options&... options) {
    std::array<std::string_view, (tag_count<Options> + ... + 0)> all{};
    std::size_t next = 0;
    auto gather = [&](const auto& option) {
        if constexpr (is_tags<std::remove_cvref_t<decltype(option)>>) {
            for (const std::string_view tag : option.names) {
                all[next++] = tag;
            }
        }
    };
    (gather(options), ...);
    (void)gather;
    return all;
}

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
// Taken by `describe` from the declaration's static copy (tags_of).
template <std::size_t N>
constexpr void apply(TestDescriptor&, const Tags<N>&) {}

struct NameSpan {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// Where the name stands in a declaration `MACRO(<before>NAME<after>)`:
// the lengths of the macro's name and of the texts before and after the
// declared name within the parentheses (as written with single spaces after
// commas).
struct NameLayout {
    std::size_t macro_length = 0;
    std::size_t before_length = 0;
    std::size_t after_length = 0;
};

// Where the name starts, from the position the compiler reports for the
// macro (see the layout notes above).
[[nodiscard]] constexpr NameSpan locate_name(std::uint64_t line, std::uint64_t column,
                                             NameLayout layout, std::size_t name_length) {
#if defined(__clang__)
    // `column` is the closing parenthesis.
    const std::size_t before = name_length + layout.after_length;
    return {line, column > before ? column - before : 1};
#else
    // `column` is the first letter of the macro's name.
    const std::size_t tail = layout.after_length > 0 ? 1 : 3;  // "," or ") {"
    if (column - 1 + layout.macro_length + 1 + layout.before_length + name_length + tail <=
        TEST_RUNNER_COLUMN_LIMIT) {
        return {line, column + layout.macro_length + 1 + layout.before_length};
    }
    return {line + 1, column + 4 + layout.before_length};
#endif
}

// A declaration's descriptor before its options. Not a template, and
// taking the tags as a pointer and a count: deducing the options and
// converting to a span cost the compiler more than the rest of a
// declaration, and most declarations have no options.
[[nodiscard]] constexpr TestDescriptor describe(std::string_view name, std::string_view file,
                                                CallSite site, NameLayout layout,
                                                std::size_t name_length,
                                                const std::string_view* tags, std::size_t tag_count,
                                                TestBody body) {
    TestDescriptor d;
    d.name = name;
    d.source_file = file;
    // The span is the declared name's, also when the full name is longer.
    const NameSpan start = locate_name(site.line(), site.column(), layout, name_length);
    d.start_line = start.line;
    d.start_col = start.column;
    d.end_line = start.line;
    d.end_col = start.column + name_length;
    d.body = body;
    d.tags = {tags, tag_count};
    return d;
}

template <class... Options>
[[nodiscard]] constexpr TestDescriptor with_options(TestDescriptor d, Options... options) {
    (apply(d, options), ...);
    return d;
}

// One descriptor per name of `names`, all declared at one place.
template <std::size_t Size, std::size_t Count, class... Options>
[[nodiscard]] constexpr std::array<TestDescriptor, Count> describe_each(
    const NameTable<Size, Count>& names, std::string_view file, CallSite site, NameLayout layout,
    std::size_t name_length, std::span<const std::string_view> tags,
    const std::array<TestBody, Count>& bodies, Options... options) {
    std::array<TestDescriptor, Count> all;
    for (std::size_t i = 0; i < Count; ++i) {
        all[i] = with_options(describe(names[i], file, site, layout, name_length, tags.data(),
                                       tags.size(), bodies[i]),
                              options...);
    }
    return all;
}

// One registration: a node of an intrusive list whose head is
// constant-initialised, so registering allocates nothing and works whatever
// order the translation units' static initialisers run in. A declaration of
// several tests (cases, types) registers its descriptors with one node.
class Registration {
  public:
    // Keeps a pointer, not a copy: the descriptors are constants of static
    // storage, so registering costs two stores and no code to build them.
    // Plain pointers, not a span: choosing among a span's constructors
    // costs the compiler more than the rest of a declaration.
    explicit Registration(const TestDescriptor* descriptor) noexcept
        : Registration(descriptor, 1) {}
    Registration(const TestDescriptor* first, std::size_t count) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    [[nodiscard]] std::span<const TestDescriptor> descriptors() const noexcept {
        return descriptors_;
    }
    [[nodiscard]] const Registration* next() const noexcept { return next_; }

  private:
    std::span<const TestDescriptor> descriptors_;
    const Registration* next_;
};

// The most recently registered test, or null.
[[nodiscard]] const Registration* first_registration() noexcept;

}  // namespace detail

// A copy of `descriptor` with `options` applied, for tables.
template <class... Options>
[[nodiscard]] constexpr TestDescriptor with(TestDescriptor descriptor, Options... options) {
    static_assert((!detail::is_tags<Options> && ...),
                  "tags need a declaration to keep them: declare the test with TEST_RUNNER_TEST");
    // Unqualified: an option declared in a header of its own (retries,
    // time_limit) brings its `apply` beside its type.
    using detail::apply;
    (apply(descriptor, options), ...);
    return descriptor;
}

}  // namespace test_runner

// Where a declaration stands; the forms of forms.hpp use it too.
#define TEST_RUNNER_SOURCE_ TEST_RUNNER_FILE_, ::test_runner::CallSite::current()

// The descriptor of `name`, with the options applied when there are any.
#define TEST_RUNNER_DESCRIBE_(macro, name, full_name, ...)                                        \
    __VA_OPT__(::test_runner::detail::with_options)                                               \
    (::test_runner::detail::describe(                                                             \
        full_name, TEST_RUNNER_SOURCE_,                                                           \
        ::test_runner::detail::NameLayout{sizeof(macro) - 1, 0,                                   \
                                          0 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1)},           \
        sizeof(#name) - 1, test_runner_tags_##name.data(), test_runner_tags_##name.size(), &name) \
         __VA_OPT__(, ) __VA_ARGS__)

// The name is an identifier or a string ("adds two numbers", see names.hpp);
// the declaration's own identifiers are numbered, so either serves.
#define TEST_RUNNER_TEST(name, ...) \
    TEST_RUNNER_TEST_AT_(name, TEST_RUNNER_NUMBERED_(test_runner_, __COUNTER__), __VA_ARGS__)
#define TEST_RUNNER_NUMBERED_(prefix, number) TEST_RUNNER_PASTE_(prefix, number)
#define TEST_RUNNER_PASTE_(a, b) a##b
// A step between, so that the identifier is expanded before it is pasted.
#define TEST_RUNNER_TEST_AT_(...) TEST_RUNNER_TEST_ID_(__VA_ARGS__)
#define TEST_RUNNER_TEST_ID_(name, id, ...)                                                     \
    static void id();                                                                           \
    struct test_runner_scope_##id;                                                              \
    TEST_RUNNER_DECLARE_NAMES_(id, #name, ::test_runner::detail::single_name);                  \
    static constexpr auto test_runner_tags_##id = ::test_runner::detail::tags_of(__VA_ARGS__);  \
    static constexpr ::test_runner::TestDescriptor test_runner_declared_##id =                  \
        __VA_OPT__(::test_runner::detail::with_options)(::test_runner::detail::describe(        \
            test_runner_name_##id[0], TEST_RUNNER_SOURCE_,                                      \
            ::test_runner::detail::NameLayout{sizeof("TEST_RUNNER_TEST") - 1, 0,                \
                                              0 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1)},     \
            sizeof(#name) - 1, test_runner_tags_##id.data(), test_runner_tags_##id.size(), &id) \
                                                            __VA_OPT__(, ) __VA_ARGS__);        \
    static const ::test_runner::detail::Registration test_runner_registration_##id{             \
        &test_runner_declared_##id};                                                            \
    static void id()

// The tests declared within are named `suite::name`.
#define TEST_RUNNER_SUITE(suite) namespace suite

#define TEST_RUNNER_DESCRIPTOR(name) test_runner_descriptor_##name

#define TEST_RUNNER_TABLE_TEST(name, ...)                                                        \
    static void name();                                                                          \
    static constexpr auto test_runner_tags_##name = ::test_runner::detail::tags_of(__VA_ARGS__); \
    static constexpr ::test_runner::TestDescriptor TEST_RUNNER_DESCRIPTOR(name) =                \
        TEST_RUNNER_DESCRIBE_("TEST_RUNNER_TABLE_TEST", name, #name __VA_OPT__(, ) __VA_ARGS__); \
    static void name()
