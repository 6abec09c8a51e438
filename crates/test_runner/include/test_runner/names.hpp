#pragma once

// Full test names, built at compile time: the enclosing named namespaces,
// the declared name and, for a test of a table or of a type list, the case.
//
//   namespace billing { TEST_RUNNER_TEST(opens) {} }       billing::opens
//   namespace { TEST_RUNNER_TEST(opens) {} }               opens
//   TEST_RUNNER_TEST_CASES(parses_money, money_cases, c)   parses_money::zero, ...
//   TEST_RUNNER_TYPED_TEST(adds_up, T, int, long)          adds_up::<int>, adds_up::<long>
//   TEST_RUNNER_TEST("adds two numbers")                    adds_two_numbers
//
// A name written as a string is made fit for a command line: each run of
// characters other than letters, digits and `_` becomes one `_`, and none
// is left at either end.
// The namespaces are read from the compiler's spelling of a type declared
// beside the test, so every form names its tests the same way and nothing
// of it is left in the executable but the names themselves.

#include <array>
#include <cstddef>
#include <string_view>

namespace test_runner::detail {

// A plain return type keeps the compiler's spelling of each instantiation
// (made once per test) short.
struct Spelling {
    const char* text;
    std::size_t size;
};

template <class Tag>
[[nodiscard]] constexpr Spelling spelling_around() {
    return {__PRETTY_FUNCTION__, sizeof(__PRETTY_FUNCTION__) - 1};
}

// What the compiler writes before and after a type in spelling_around: the
// same for every type, so it is measured once, on `int`.
struct Around {
    std::size_t before;
    std::size_t after;
};
inline constexpr Around around = [] {
    const Spelling spelling = spelling_around<int>();
    const std::string_view text(spelling.text, spelling.size);
    const std::size_t before = text.rfind("int");
    return Around{before, text.size() - before - 3};
}();

// The helpers below run in the compiler for every declaration, so they are
// plain loops over characters, without calls inside the loops: evaluating
// the standard library's string searches, or a call per character, costs
// the compiler several times as much.

[[nodiscard]] constexpr bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a.data()[i] != b.data()[i]) {
            return false;
        }
    }
    return true;
}

// The namespaces enclosing `Tag`, each followed by "::", as the compiler
// spells them (anonymous ones included); empty at global scope.
// `tag_length` is the length of the tag's own name, which ends the spelling.
template <class Tag>
[[nodiscard]] constexpr std::string_view scope_of(std::size_t tag_length) {
    const Spelling spelling = spelling_around<Tag>();
    return {spelling.text + around.before,
            spelling.size - around.before - around.after - tag_length};
}

// Not constexpr: a call to one of these in a constant expression stops the
// compilation with its name as the message.
void test_case_name_is_empty_or_has_a_control_character();
void test_name_has_no_letter_or_digit();
void test_name_repeated_within_one_declaration();
void type_list_does_not_match_the_types_given();

// How the names of one declaration are made: scope, name, and then for
// each item "::" + open + item + close.
struct NameParts {
    std::string_view scope;
    std::string_view name;
    bool has_items = false;
    std::string_view open = {};
    std::string_view close = {};
};

// Writes (or with a null `out`, only counts) the characters of a name.
struct NameWriter {
    char* out = nullptr;
    std::size_t size = 0;

    constexpr void put(std::string_view text) {
        if (out != nullptr) {
            for (std::size_t i = 0; i < text.size(); ++i) {
                out[size + i] = text.data()[i];
            }
        }
        size += text.size();
    }
};

// How the compiler spells an anonymous namespace in a scope. An anonymous
// namespace keeps names apart between files, which the source file already
// does, so names leave it out.
#if defined(__clang__)
inline constexpr std::size_t anonymous_spelling_size = sizeof("(anonymous namespace)::") - 1;
#else
inline constexpr std::size_t anonymous_spelling_size = sizeof("{anonymous}::") - 1;
#endif

constexpr void write_scope(NameWriter& w, std::string_view spelled) {
    // Each namespace of the scope ends with "::". A namespace's name is a
    // word, so only an anonymous one's spelling starts with a bracket.
    const char* const scope = spelled.data();
    const std::size_t size = spelled.size();
    std::size_t begin = 0;
    while (begin < size) {
        if (scope[begin] == '{' || scope[begin] == '(') {
            begin += anonymous_spelling_size;
            continue;
        }
        std::size_t end = begin;
        while (end < size && scope[end] != ':') {
            ++end;
        }
        if (end + 2 > size) {
            break;
        }
        w.put(std::string_view(scope + begin, end + 2 - begin));
        begin = end + 2;
    }
}

[[nodiscard]] constexpr bool quoted(std::string_view name) {
    return name.size() >= 2 && name.data()[0] == '"';
}

[[nodiscard]] constexpr bool word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The declared name; a string's text made fit for a command line.
constexpr void write_declared(NameWriter& w, std::string_view name) {
    if (!quoted(name)) {
        w.put(name);
        return;
    }
    bool gap = false;
    bool started = false;
    // Inside the quotes; an escape's backslash is a gap like a space.
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        const char c = name.data()[i];
        if (!word_character(c)) {
            gap = started;
            continue;
        }
        if (gap) {
            w.put("_");
            gap = false;
        }
        w.put(std::string_view(&name.data()[i], 1));
        started = true;
    }
}

constexpr void write_name(NameWriter& w, const NameParts& parts, std::string_view item) {
    write_scope(w, parts.scope);
    write_declared(w, parts.name);
    if (parts.has_items) {
        w.put("::");
        w.put(parts.open);
        w.put(item);
        w.put(parts.close);
    }
}

// The size of the names' text; 0 for a single name that is the declared
// name itself (no named namespace around it), which needs no text of its
// own: it is the name's string literal, and most names are such.
template <std::size_t Count>
[[nodiscard]] constexpr std::size_t names_size(const NameParts& parts,
                                               const std::array<std::string_view, Count>& items) {
    NameWriter w;
    if (!parts.has_items) {
        write_scope(w, parts.scope);
        if (w.size == 0 && !quoted(parts.name)) {
            return 0;
        }
        write_declared(w, parts.name);
        return w.size;
    }
    for (const std::string_view item : items) {
        write_name(w, parts, item);
    }
    return w.size;
}

// The names of one declaration, end to end in one static array.
template <std::size_t Size, std::size_t Count>
struct NameTable {
    char text[Size + 1] = {};
    std::size_t ends[Count] = {};
    // The one name, when it is the declared name itself (Size is 0).
    std::string_view whole = {};

    [[nodiscard]] constexpr std::string_view operator[](std::size_t i) const {
        if constexpr (Size == 0) {
            return whole;
        }
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return {text + begin, ends[i] - begin};
    }
};

[[nodiscard]] constexpr bool valid_item(std::string_view item) {
    if (item.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < item.size(); ++i) {
        const char c = item.data()[i];
        // A name is one line of a listing and one argument of a command.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

template <std::size_t Size, std::size_t Count>
[[nodiscard]] constexpr NameTable<Size, Count> name_table(
    const NameParts& parts, const std::array<std::string_view, Count>& items) {
    NameTable<Size, Count> table;
    if constexpr (Size == 0) {
        static_assert(Count == 1, "only a single name is the declared name itself");
        table.whole = parts.name;
    } else {
        NameWriter w{table.text};
        if (quoted(parts.name)) {
            NameWriter declared;
            write_declared(declared, parts.name);
            if (declared.size == 0) {
                test_name_has_no_letter_or_digit();
            }
        }
        for (std::size_t i = 0; i < Count; ++i) {
            if (parts.has_items && !valid_item(items[i])) {
                test_case_name_is_empty_or_has_a_control_character();
            }
            write_name(w, parts, items[i]);
            table.ends[i] = w.size;
        }
        // Quadratic, but tables are short and this runs in the compiler.
        for (std::size_t i = 0; i < Count; ++i) {
            for (std::size_t j = i + 1; j < Count; ++j) {
                if (same_text(table[i], table[j])) {
                    test_name_repeated_within_one_declaration();
                }
            }
        }
    }
    return table;
}

// The one name of a plain declaration.
inline constexpr std::array<std::string_view, 1> single_name = {std::string_view()};

// The `name` members of a table of cases.
template <class Case, std::size_t N>
[[nodiscard]] constexpr std::array<std::string_view, N> case_names(const Case (&cases)[N]) {
    std::array<std::string_view, N> names;
    for (std::size_t i = 0; i < N; ++i) {
        names[i] = std::string_view(cases[i].name);
    }
    return names;
}
template <class Case, std::size_t N>
[[nodiscard]] constexpr std::array<std::string_view, N> case_names(
    const std::array<Case, N>& cases) {
    std::array<std::string_view, N> names;
    for (std::size_t i = 0; i < N; ++i) {
        names[i] = std::string_view(cases[i].name);
    }
    return names;
}

// The types of a typed test as written, from the text of the macro's type
// list: split at the commas outside brackets, spaces around them dropped.
template <std::size_t N>
[[nodiscard]] constexpr std::array<std::string_view, N> type_names(std::string_view list) {
    std::array<std::string_view, N> names;
    std::size_t count = 0;
    int angles = 0;
    int others = 0;
    std::size_t begin = 0;
    auto add = [&](std::size_t end) {
        std::string_view name = list.substr(begin, end - begin);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (count == N) {
            type_list_does_not_match_the_types_given();
        }
        names[count++] = name;
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '(' || c == '[' || c == '{') {
            ++others;
        } else if (c == ')' || c == ']' || c == '}') {
            --others;
        } else if (others == 0 && c == '<') {
            ++angles;
        } else if (others == 0 && c == '>') {
            --angles;
        } else if (others == 0 && angles == 0 && c == ',') {
            add(i);
            begin = i + 1;
        }
    }
    add(list.size());
    if (count != N) {
        type_list_does_not_match_the_types_given();
    }
    return names;
}

}  // namespace test_runner::detail

// Declares the names of the declaration of `name` as
// `test_runner_name_<name>`, a NameTable; the declaration's scope tag is
// declared beside it, and `items` is an std::array of item texts. The parts
// are a constant of their own so that the compiler works them out once.
#define TEST_RUNNER_DECLARE_NAME_TABLE_(name, items, ...) \
    TEST_RUNNER_DECLARE_NAMES_(name, #name, items __VA_OPT__(, ) __VA_ARGS__)

// The same, for a declaration whose identifiers are made from `id` and
// whose name is the text `name`.
#define TEST_RUNNER_DECLARE_NAMES_(id, name, items, ...)                                           \
    static constexpr ::test_runner::detail::NameParts test_runner_parts_##id{                      \
        ::test_runner::detail::scope_of<test_runner_scope_##id>(sizeof("test_runner_scope_" #id) - \
                                                                1),                                \
        name __VA_OPT__(, ) __VA_ARGS__};                                                          \
    static constexpr auto test_runner_name_##id =                                                  \
        ::test_runner::detail::name_table< ::test_runner::detail::names_size(                      \
            test_runner_parts_##id, items)>(test_runner_parts_##id, items)
