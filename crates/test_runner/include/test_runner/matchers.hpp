#pragma once

// Matchers: values that say whether another value fits them and describe,
// in words, what they expect. `assert_that(value, matcher)` ends the test
// when the value does not fit, `expect_that(value, matcher)` records the
// failure and goes on. Matchers nest: wherever a matcher is taken, a plain
// value stands for `eq(value)`, so `elements_are(1, gt(2))`,
// `contains(gt(3))` and `size_is(2)` all read as meant.
//
// A matcher is any type with
//   std::string describe() const;        "is greater than 3"
//   bool matches(const T& value) const;  for the values it checks
// and, when the defaults do not read well,
//   std::string describe_negation() const;     "is not greater than 3"
//   std::string explain(const T& value) const; why a value failed: "has 3 elements"
// Descriptions are phrases about the value, starting with a verb in the third
// person ("is", "has", "contains"), so that they nest and negate as English:
// `contains(all_of(gt(3), lt(7)))` describes itself as "contains a value that
// is greater than 3 and less than 7".
//
// Each matcher's parts are public fields, and the range matchers offer the
// searches their explanations rest on, so that a layer with wordings of its
// own can build on them.
//
// Not part of the main header: a test file that uses matchers includes this.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "test_runner/assert.hpp"
#include "test_runner/call_site.hpp"

namespace test_runner {

// A type that describes what it expects; with `matches(value)` for a value
// of type T it is a matcher for T.
template <class M>
concept matcher = requires(const M& m) {
    { m.describe() } -> std::convertible_to<std::string>;
};

template <class M, class T>
concept matcher_for = matcher<M> && requires(const M& m, const T& value) {
    { m.matches(value) } -> std::convertible_to<bool>;
};

namespace detail {

// `description` negated as English: "is X" -> "is not X", "is not X" ->
// "is X", "has X" -> "does not have X", "contains X" -> "does not contain
// X"; anything else -> "does not satisfy: X".
[[nodiscard]] std::string negated(std::string_view description);
// The parts joined by `conjunction` ("and", "or"). When every part starts
// with "is ", the later parts drop it: "is greater than 3 and less than 7".
[[nodiscard]] std::string joined_conditions(const std::vector<std::string>& parts,
                                            std::string_view conjunction);
// "has 5 at index 1", with ", which " and `reason` when there is one.
[[nodiscard]] std::string element_at(const std::string& shown, std::size_t index,
                                     const std::string& reason);
// "is empty", "has 1 element", "has 3 elements".
[[nodiscard]] std::string element_count(std::size_t count);
// The phrases for the elements of a sequence, listed: "element 0 is 1 and
// element 1 is 2", or, not `numbered`, "one is 1 and one is 2".
[[nodiscard]] std::string element_list(const std::vector<std::string>& descriptions, bool numbered);
// The whole message of a failed assert_that or expect_that.
[[nodiscard]] std::string match_text(const std::string& value, const std::string& expected,
                                     const std::string& reason);

template <class M>
std::string negation_of(const M& m) {
    if constexpr (requires {
                      { m.describe_negation() } -> std::convertible_to<std::string>;
                  }) {
        return m.describe_negation();
    } else {
        return negated(m.describe());
    }
}

template <class M, class T>
std::string explanation_of(const M& m, const T& value) {
    if constexpr (requires {
                      { m.explain(value) } -> std::convertible_to<std::string>;
                  }) {
        return m.explain(value);
    } else {
        return {};
    }
}

template <class T>
inline constexpr bool is_char_pointer =
    std::is_same_v<std::remove_cv_t<T>, const char*> || std::is_same_v<std::remove_cv_t<T>, char*>;

// Expected values are kept as the matcher's own: text of every kind as a
// std::string (so that it compares as text and never dangles), the rest as
// given.
template <class V, class D = std::remove_cvref_t<V>>
using stored_t =
    std::conditional_t<is_char_pointer<std::decay_t<V>> || std::is_same_v<D, std::string_view>,
                       std::string, std::decay_t<V>>;

// `value` kept as stored_t: a null C string as the empty text, since a
// std::string cannot be made from it.
template <class V>
stored_t<V> stored(V&& value) {
    if constexpr (is_char_pointer<std::remove_cvref_t<V>>) {
        return value != nullptr ? std::string(value) : std::string();
    } else {
        return stored_t<V>(std::forward<V>(value));
    }
}

template <class T>
inline constexpr bool is_character =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class T>
inline constexpr bool is_counting_integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Integers of any signedness compare by value, as the test meant: -1 is
// less than 0u. Characters take part as their code.
template <class T>
constexpr auto integer_value(T value) {
    if constexpr (is_character<T>) {
        return static_cast<long long>(value);
    } else {
        return value;
    }
}

// The relations the comparison matchers test. The checks' Relation is
// their own: a matcher also relates a C string to a text by its contents.
enum class MatchRelation { equal, not_equal, less, less_equal, greater, greater_equal };

template <MatchRelation R, class A, class B>
bool related(const A& actual, const B& expected) {
    if constexpr (is_counting_integer<A> && is_counting_integer<B>) {
        const auto a = integer_value(actual);
        const auto b = integer_value(expected);
        if constexpr (R == MatchRelation::equal) {
            return std::cmp_equal(a, b);
        } else if constexpr (R == MatchRelation::not_equal) {
            return std::cmp_not_equal(a, b);
        } else if constexpr (R == MatchRelation::less) {
            return std::cmp_less(a, b);
        } else if constexpr (R == MatchRelation::less_equal) {
            return std::cmp_less_equal(a, b);
        } else if constexpr (R == MatchRelation::greater) {
            return std::cmp_greater(a, b);
        } else {
            return std::cmp_greater_equal(a, b);
        }
    } else if constexpr (is_char_pointer<A> && std::is_same_v<B, std::string>) {
        // A null C string holds no text, so it relates to none.
        return actual != nullptr && related<R>(std::string_view(actual), expected);
    } else if constexpr (R == MatchRelation::equal) {
        return actual == expected;
    } else if constexpr (R == MatchRelation::not_equal) {
        return !(actual == expected);
    } else if constexpr (R == MatchRelation::less) {
        return actual < expected;
    } else if constexpr (R == MatchRelation::less_equal) {
        return actual <= expected;
    } else if constexpr (R == MatchRelation::greater) {
        return actual > expected;
    } else {
        return actual >= expected;
    }
}

template <MatchRelation R, class A, class B>
concept relatable = (is_counting_integer<A> && is_counting_integer<B>) ||
                    (is_char_pointer<A> && std::is_same_v<B, std::string>) ||
                    requires(const A& a, const B& b) {
    requires(R != MatchRelation::equal && R != MatchRelation::not_equal) || requires {
        a == b;
    };
    requires R != MatchRelation::less || requires {
        a < b;
    };
    requires R != MatchRelation::less_equal || requires {
        a <= b;
    };
    requires R != MatchRelation::greater || requires {
        a > b;
    };
    requires R != MatchRelation::greater_equal || requires {
        a >= b;
    };
};

// "is equal to ", "is less than ", ...: the words before the expected value.
[[nodiscard]] std::string relation_words(MatchRelation relation);

template <class T>
concept text_value = text_like<T>;

// Ranges are arrays and whatever has begin() and end(): containers, maps,
// views.
template <class T>
concept range = requires(const T& value) {
    std::begin(value) != std::end(value);
};

template <class T>
std::size_t size_of(const T& value) {
    if constexpr (requires { static_cast<std::size_t>(value.size()); }) {
        return static_cast<std::size_t>(value.size());
    } else {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& element : value) {
            ++count;
        }
        return count;
    }
}

// The elements of a range, by address, for matchers that look at them in
// another order than the range's own.
template <class R>
auto element_addresses(const R& values) {
    using Element = std::remove_reference_t<decltype(*std::begin(values))>;
    std::vector<const Element*> out;
    for (const auto& element : values) {
        out.push_back(std::addressof(element));
    }
    return out;
}

// A value as failure messages show it; an array as its elements, not as the
// pointer it decays to.
template <class T>
std::string shown(const T& value) {
    if constexpr (std::is_array_v<T> && !text_like<T>) {
        std::string out = "[";
        for (const auto& element : value) {
            out += out.size() > 1 ? ", " : "";
            out += shown(element);
        }
        return out + "]";
    } else {
        return display_of(value);
    }
}

// Calls `visit(matcher)` with element `index` of the tuple `matchers`.
template <class Tuple, class F, std::size_t... Is>
decltype(auto) visit_at(const Tuple& matchers, std::size_t index, F&& visit,
                        std::index_sequence<Is...>) {
    using Result = decltype(visit(std::get<0>(matchers)));
    if constexpr (std::is_void_v<Result>) {
        (void)((index == Is ? (visit(std::get<Is>(matchers)), true) : false) || ...);
    } else {
        Result result{};
        (void)((index == Is ? (result = visit(std::get<Is>(matchers)), true) : false) || ...);
        return result;
    }
}

template <class... Ms>
decltype(auto) visit_at(const std::tuple<Ms...>& matchers, std::size_t index, auto&& visit) {
    return visit_at(matchers, index, visit, std::index_sequence_for<Ms...>{});
}

template <class M>
inline constexpr bool is_all_of = false;
template <class M>
inline constexpr bool is_any_of = false;

}  // namespace detail

// The comparisons. `expected` is shown as display_of shows values.
template <detail::MatchRelation R, class V>
struct Comparison {
    V expected;

    template <class T>
    requires detail::relatable<R, T, V>
    [[nodiscard]] bool matches(const T& value) const { return detail::related<R>(value, expected); }
    [[nodiscard]] std::string describe() const {
        return detail::relation_words(R) + display_of(expected);
    }
};

template <class V>
using Eq = Comparison<detail::MatchRelation::equal, V>;
template <class V>
using Ne = Comparison<detail::MatchRelation::not_equal, V>;
template <class V>
using Lt = Comparison<detail::MatchRelation::less, V>;
template <class V>
using Le = Comparison<detail::MatchRelation::less_equal, V>;
template <class V>
using Gt = Comparison<detail::MatchRelation::greater, V>;
template <class V>
using Ge = Comparison<detail::MatchRelation::greater_equal, V>;

template <class V>
[[nodiscard]] Eq<detail::stored_t<V>> eq(V&& expected) {
    return {detail::stored(std::forward<V>(expected))};
}
template <class V>
[[nodiscard]] Ne<detail::stored_t<V>> ne(V&& expected) {
    return {detail::stored(std::forward<V>(expected))};
}
template <class V>
[[nodiscard]] Lt<detail::stored_t<V>> lt(V&& bound) {
    return {detail::stored(std::forward<V>(bound))};
}
template <class V>
[[nodiscard]] Le<detail::stored_t<V>> le(V&& bound) {
    return {detail::stored(std::forward<V>(bound))};
}
template <class V>
[[nodiscard]] Gt<detail::stored_t<V>> gt(V&& bound) {
    return {detail::stored(std::forward<V>(bound))};
}
template <class V>
[[nodiscard]] Ge<detail::stored_t<V>> ge(V&& bound) {
    return {detail::stored(std::forward<V>(bound))};
}

// A matcher as given, or eq(value) for a value that is not one.
template <class V>
[[nodiscard]] auto as_matcher(V&& value) {
    if constexpr (matcher<std::remove_cvref_t<V>>) {
        return std::remove_cvref_t<V>(std::forward<V>(value));
    } else {
        return eq(std::forward<V>(value));
    }
}

template <class V>
using matcher_t = decltype(as_matcher(std::declval<V>()));

// What `m` expects, in words; `negated` for what it rejects.
template <class M>
[[nodiscard]] std::string describe_matcher(const M& m, bool negated = false) {
    if constexpr (matcher<M>) {
        return negated ? detail::negation_of(m) : std::string(m.describe());
    } else {
        return describe_matcher(as_matcher(m), negated);
    }
}

// Why `value` fails `m`, as a phrase about the value ("has 3 elements"), or
// nothing when the value and the description tell it all.
template <class T, class M>
[[nodiscard]] std::string explain_match(const T& value, const M& m) {
    if constexpr (matcher<M>) {
        return detail::explanation_of(m, value);
    } else {
        return detail::explanation_of(as_matcher(m), value);
    }
}

// Whether `value` fits `m`.
template <class T, class M>
[[nodiscard]] bool value_matches(const T& value, const M& m) {
    if constexpr (matcher<M>) {
        return static_cast<bool>(m.matches(value));
    } else {
        return static_cast<bool>(as_matcher(m).matches(value));
    }
}

// ---- Logic -------------------------------------------------------------

template <class M>
struct Not {
    M inner;

    template <class T>
    requires matcher_for<M, T>
    [[nodiscard]] bool matches(const T& value) const { return !inner.matches(value); }
    [[nodiscard]] std::string describe() const { return detail::negation_of(inner); }
    [[nodiscard]] std::string describe_negation() const { return inner.describe(); }
};

template <class... Ms>
struct AllOf {
    std::tuple<Ms...> parts;

    template <class T>
    requires(matcher_for<Ms, T>&&...) [[nodiscard]] bool matches(const T& value) const {
        return std::apply([&](const auto&... m) { return (m.matches(value) && ...); }, parts);
    }
    [[nodiscard]] std::string describe() const { return join(false); }
    [[nodiscard]] std::string describe_negation() const { return join(true); }
    // The first part the value fails, explained, or its negation.
    template <class T>
    [[nodiscard]] std::string explain(const T& value) const {
        std::string out;
        std::apply(
            [&](const auto&... m) {
                (void)((!m.matches(value) ? (out = explanation(m, value), true) : false) || ...);
            },
            parts);
        return out;
    }

  private:
    template <class M, class T>
    static std::string explanation(const M& m, const T& value) {
        std::string reason = detail::explanation_of(m, value);
        return reason.empty() ? detail::negation_of(m) : reason;
    }
    std::string join(bool negated) const;
};

template <class... Ms>
struct AnyOf {
    std::tuple<Ms...> parts;

    template <class T>
    requires(matcher_for<Ms, T>&&...) [[nodiscard]] bool matches(const T& value) const {
        return std::apply([&](const auto&... m) { return (m.matches(value) || ...); }, parts);
    }
    [[nodiscard]] std::string describe() const { return join(false); }
    [[nodiscard]] std::string describe_negation() const { return join(true); }

  private:
    std::string join(bool negated) const;
};

namespace detail {
template <class... Ms>
inline constexpr bool is_all_of<AllOf<Ms...>> = true;
template <class... Ms>
inline constexpr bool is_any_of<AnyOf<Ms...>> = true;

// The descriptions of `parts`, a part of the other compound in parentheses.
template <bool InAll, class... Ms>
std::string join_parts(const std::tuple<Ms...>& parts, bool negated) {
    std::vector<std::string> words;
    std::apply(
        [&](const auto&... m) {
            (
                [&] {
                    using M = std::remove_cvref_t<decltype(m)>;
                    std::string text = negated ? negation_of(m) : std::string(m.describe());
                    // Negated, an all_of reads as an or-list and the reverse.
                    const bool nested_or = negated ? is_all_of<M> : is_any_of<M>;
                    const bool nested_and = negated ? is_any_of<M> : is_all_of<M>;
                    const bool joined_by_and = InAll != negated;
                    if ((joined_by_and && nested_or) || (!joined_by_and && nested_and)) {
                        text = "(" + text + ")";
                    }
                    words.push_back(std::move(text));
                }(),
                ...);
        },
        parts);
    return joined_conditions(words, InAll != negated ? "and" : "or");
}
}  // namespace detail

template <class... Ms>
std::string AllOf<Ms...>::join(bool negated) const {
    return detail::join_parts<true>(parts, negated);
}
template <class... Ms>
std::string AnyOf<Ms...>::join(bool negated) const {
    return detail::join_parts<false>(parts, negated);
}

template <class M>
[[nodiscard]] Not<matcher_t<M>> not_(M&& m) {
    return {as_matcher(std::forward<M>(m))};
}
template <class... Ms>
[[nodiscard]] AllOf<matcher_t<Ms>...> all_of(Ms&&... ms) {
    return {{as_matcher(std::forward<Ms>(ms))...}};
}
template <class... Ms>
[[nodiscard]] AnyOf<matcher_t<Ms>...> any_of(Ms&&... ms) {
    return {{as_matcher(std::forward<Ms>(ms))...}};
}

// Every value fits: for a place that takes a matcher where anything goes.
struct Anything {
    template <class T>
    [[nodiscard]] bool matches(const T&) const {
        return true;
    }
    [[nodiscard]] std::string describe() const { return "is anything"; }
};

[[nodiscard]] inline Anything anything() {
    return {};
}

// ---- Predicates ----------------------------------------------------------

template <class F>
struct Predicate {
    F test;
    std::string description;

    template <class T>
    requires requires(const F& f, const T& value) { static_cast<bool>(f(value)); }
    [[nodiscard]] bool matches(const T& value) const { return static_cast<bool>(test(value)); }
    [[nodiscard]] std::string describe() const { return description; }
};

// A matcher from a callable that takes the value and says whether it fits,
// described by `description` ("is even"): a phrase like the matchers' own.
template <class F>
[[nodiscard]] Predicate<std::decay_t<F>> predicate(
    F&& test, std::string description = "satisfies the predicate") {
    return {std::forward<F>(test), std::move(description)};
}

// ---- Text ----------------------------------------------------------------

enum class TextRelation { contains, starts_with, ends_with };

// Text matchers take strings, string views and C strings (a null one fits
// none).
template <TextRelation R>
struct TextMatcher {
    std::string text;

    template <detail::text_value T>
    [[nodiscard]] bool matches(const T& value) const {
        const std::optional<std::string_view> got = detail::as_text(value);
        if (!got) {
            return false;
        }
        if constexpr (R == TextRelation::contains) {
            return got->find(text) != std::string_view::npos;
        } else if constexpr (R == TextRelation::starts_with) {
            return got->starts_with(text);
        } else {
            return got->ends_with(text);
        }
    }
    [[nodiscard]] std::string describe() const {
        constexpr std::string_view verb = R == TextRelation::contains      ? "contains "
                                          : R == TextRelation::starts_with ? "starts with "
                                                                           : "ends with ";
        return std::string(verb) + display_of(text);
    }
    template <detail::text_value T>
    [[nodiscard]] std::string explain(const T& value) const {
        return detail::as_text(value) ? std::string() : std::string("is null");
    }
};

using ContainsSubstring = TextMatcher<TextRelation::contains>;
using StartsWith = TextMatcher<TextRelation::starts_with>;
using EndsWith = TextMatcher<TextRelation::ends_with>;

[[nodiscard]] inline ContainsSubstring contains_substring(std::string text) {
    return {std::move(text)};
}
[[nodiscard]] inline StartsWith starts_with(std::string prefix) {
    return {std::move(prefix)};
}
[[nodiscard]] inline EndsWith ends_with(std::string suffix) {
    return {std::move(suffix)};
}

namespace detail {
// A compiled regular expression, kept in the library so that a test that
// uses none does not compile the standard's regular expressions.
struct CompiledRegex;
[[nodiscard]] std::shared_ptr<const CompiledRegex> compile_regex(std::string_view pattern,
                                                                 SourcePosition position);
[[nodiscard]] bool regex_fits(const CompiledRegex& regex, std::string_view text, bool whole);
}  // namespace detail

// The text matches `pattern` (ECMAScript grammar) as a whole, or, for
// contains_regex, somewhere within it.
struct MatchesRegex {
    std::string pattern;
    bool whole = true;
    std::shared_ptr<const detail::CompiledRegex> regex;

    template <detail::text_value T>
    [[nodiscard]] bool matches(const T& value) const {
        const std::optional<std::string_view> got = detail::as_text(value);
        return got && detail::regex_fits(*regex, *got, whole);
    }
    [[nodiscard]] std::string describe() const {
        return (whole ? "matches the regular expression "
                      : "contains a match of the regular expression ") +
               display_of(pattern);
    }
};

// A pattern that does not compile ends the test at this call, with the
// compiler's complaint.
[[nodiscard]] inline MatchesRegex matches_regex(std::string pattern,
                                                CallSite site = CallSite::current()) {
    auto compiled =
        detail::compile_regex(pattern, position_of_call(site, sizeof("matches_regex") - 1));
    return {std::move(pattern), true, std::move(compiled)};
}
[[nodiscard]] inline MatchesRegex contains_regex(std::string pattern,
                                                 CallSite site = CallSite::current()) {
    auto compiled =
        detail::compile_regex(pattern, position_of_call(site, sizeof("contains_regex") - 1));
    return {std::move(pattern), false, std::move(compiled)};
}

// ---- Ranges --------------------------------------------------------------

template <class M>
struct Contains {
    M inner;

    template <detail::range T>
    requires matcher_for<M, std::remove_cvref_t<decltype(*std::begin(std::declval<const T&>()))>>
    [[nodiscard]] bool matches(const T& values) const {
        for (const auto& element : values) {
            if (inner.matches(element)) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::string describe() const {
        return "contains a value that " + inner.describe();
    }
};

template <class M>
struct Each {
    M inner;

    // The index of the first element that does not fit, if any.
    template <detail::range T>
    [[nodiscard]] std::optional<std::size_t> first_mismatch(const T& values) const {
        std::size_t index = 0;
        for (const auto& element : values) {
            if (!inner.matches(element)) {
                return index;
            }
            ++index;
        }
        return std::nullopt;
    }
    template <detail::range T>
    requires matcher_for<M, std::remove_cvref_t<decltype(*std::begin(std::declval<const T&>()))>>
    [[nodiscard]] bool matches(const T& values) const { return !first_mismatch(values); }
    [[nodiscard]] std::string describe() const {
        return "has only elements each of which " + inner.describe();
    }
    template <detail::range T>
    [[nodiscard]] std::string explain(const T& values) const {
        const std::optional<std::size_t> failed = first_mismatch(values);
        std::size_t index = 0;
        for (const auto& element : values) {
            if (failed && index == *failed) {
                return detail::element_at(detail::shown(element), index,
                                          detail::explanation_of(inner, element));
            }
            ++index;
        }
        return {};
    }
};

template <class M>
struct SizeIs {
    M inner;

    template <class T>
    requires(detail::range<T>&& matcher_for<M, std::size_t>)
        [[nodiscard]] bool matches(const T& values) const {
        return inner.matches(detail::size_of(values));
    }
    [[nodiscard]] std::string describe() const { return "has a size that " + inner.describe(); }
    template <class T>
    [[nodiscard]] std::string explain(const T& values) const {
        const std::size_t size = detail::size_of(values);
        std::string out = "has a size of " + std::to_string(size);
        const std::string reason = detail::explanation_of(inner, size);
        return reason.empty() ? out : out + ", which " + reason;
    }
};

struct IsEmpty {
    template <detail::range T>
    [[nodiscard]] bool matches(const T& values) const {
        return detail::size_of(values) == 0;
    }
    [[nodiscard]] std::string describe() const { return "is empty"; }
    template <detail::range T>
    [[nodiscard]] std::string explain(const T& values) const {
        if constexpr (detail::text_like<T>) {
            return {};
        } else {
            return detail::element_count(detail::size_of(values));
        }
    }
};

// What elements_are and unordered_elements_are found, for their
// explanations (and for wordings of another layer).
struct SequenceMismatch {
    std::size_t size = 0;                      // of the range checked
    bool size_differs = false;                 // from the number of matchers
    std::optional<std::size_t> element;        // an element that fits no matcher left for it
    std::optional<std::size_t> matcher_index;  // a matcher that no element fits
};

// A list of matchers, one per element: as a tuple (elements_are(1, gt(2)))
// or as a vector of one type (elements_are_array(values)).
template <class Ms>
struct MatcherList;

template <class... Ms>
struct MatcherList<std::tuple<Ms...>> {
    static std::size_t size(const std::tuple<Ms...>&) { return sizeof...(Ms); }
    template <class E>
    static bool matches(const std::tuple<Ms...>& ms, std::size_t i, const E& element) {
        return detail::visit_at(
            ms, i, [&](const auto& m) { return static_cast<bool>(m.matches(element)); });
    }
    static std::string describe(const std::tuple<Ms...>& ms, std::size_t i) {
        return detail::visit_at(ms, i, [](const auto& m) { return std::string(m.describe()); });
    }
    template <class E>
    static std::string explain(const std::tuple<Ms...>& ms, std::size_t i, const E& element) {
        return detail::visit_at(ms, i,
                                [&](const auto& m) { return detail::explanation_of(m, element); });
    }
};

// No matchers: the only fitting range is empty, so none is ever asked.
template <>
struct MatcherList<std::tuple<>> {
    static std::size_t size(const std::tuple<>&) { return 0; }
    template <class E>
    static bool matches(const std::tuple<>&, std::size_t, const E&) {
        return false;
    }
    static std::string describe(const std::tuple<>&, std::size_t) { return {}; }
    template <class E>
    static std::string explain(const std::tuple<>&, std::size_t, const E&) {
        return {};
    }
};

template <class M>
struct MatcherList<std::vector<M>> {
    static std::size_t size(const std::vector<M>& ms) { return ms.size(); }
    template <class E>
    static bool matches(const std::vector<M>& ms, std::size_t i, const E& element) {
        return static_cast<bool>(ms[i].matches(element));
    }
    static std::string describe(const std::vector<M>& ms, std::size_t i) {
        return ms[i].describe();
    }
    template <class E>
    static std::string explain(const std::vector<M>& ms, std::size_t i, const E& element) {
        return detail::explanation_of(ms[i], element);
    }
};

namespace detail {
template <class Ms>
std::vector<std::string> descriptions(const Ms& ms) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < MatcherList<Ms>::size(ms); ++i) {
        out.push_back(MatcherList<Ms>::describe(ms, i));
    }
    return out;
}

// Pairs elements with matchers, each to one, as many as can be (augmenting
// paths over the table of which element fits which matcher).
[[nodiscard]] std::vector<std::size_t> pair_up(const std::vector<bool>& fits, std::size_t elements,
                                               std::size_t matchers);
inline constexpr std::size_t unpaired = static_cast<std::size_t>(-1);
}  // namespace detail

// The elements, in order, fit the matchers one by one.
template <class Ms>
struct ElementsAre {
    Ms matchers;

    template <detail::range T>
    [[nodiscard]] SequenceMismatch mismatch(const T& values) const {
        using List = MatcherList<Ms>;
        SequenceMismatch out;
        out.size = detail::size_of(values);
        if (out.size != List::size(matchers)) {
            out.size_differs = true;
            return out;
        }
        std::size_t index = 0;
        for (const auto& element : values) {
            if (!List::matches(matchers, index, element)) {
                out.element = index;
                return out;
            }
            ++index;
        }
        return out;
    }
    template <detail::range T>
    [[nodiscard]] bool matches(const T& values) const {
        const SequenceMismatch found = mismatch(values);
        return !found.size_differs && !found.element;
    }
    [[nodiscard]] std::string describe() const {
        const std::vector<std::string> words = detail::descriptions(matchers);
        if (words.empty()) {
            return "is empty";
        }
        if (words.size() == 1) {
            return "has 1 element that " + words[0];
        }
        return "has " + std::to_string(words.size()) + " elements where " +
               detail::element_list(words, true);
    }
    template <detail::range T>
    [[nodiscard]] std::string explain(const T& values) const {
        const SequenceMismatch found = mismatch(values);
        if (found.size_differs) {
            return detail::element_count(found.size);
        }
        std::size_t index = 0;
        for (const auto& element : values) {
            if (found.element && index == *found.element) {
                return detail::element_at(detail::shown(element), index,
                                          MatcherList<Ms>::explain(matchers, index, element));
            }
            ++index;
        }
        return {};
    }
};

// The elements, in some order, fit the matchers one each.
template <class Ms>
struct UnorderedElementsAre {
    Ms matchers;

    template <detail::range T>
    [[nodiscard]] SequenceMismatch mismatch(const T& values) const {
        using List = MatcherList<Ms>;
        SequenceMismatch out;
        const auto elements = detail::element_addresses(values);
        const std::size_t count = List::size(matchers);
        out.size = elements.size();
        if (elements.size() != count) {
            out.size_differs = true;
            return out;
        }
        std::vector<bool> fits(count * count);
        for (std::size_t e = 0; e < count; ++e) {
            for (std::size_t m = 0; m < count; ++m) {
                fits[e * count + m] = List::matches(matchers, m, *elements[e]);
            }
        }
        // A matcher no element fits, then an element that fits no matcher,
        // say more than a pairing that merely falls short.
        for (std::size_t m = 0; m < count; ++m) {
            bool any = false;
            for (std::size_t e = 0; e < count && !any; ++e) {
                any = fits[e * count + m];
            }
            if (!any) {
                out.matcher_index = m;
                return out;
            }
        }
        for (std::size_t e = 0; e < count; ++e) {
            bool any = false;
            for (std::size_t m = 0; m < count && !any; ++m) {
                any = fits[e * count + m];
            }
            if (!any) {
                out.element = e;
                return out;
            }
        }
        const std::vector<std::size_t> pairing = detail::pair_up(fits, count, count);
        for (std::size_t e = 0; e < count; ++e) {
            if (pairing[e] == detail::unpaired) {
                out.element = e;
                out.matcher_index = detail::unpaired;
                return out;
            }
        }
        return out;
    }
    template <detail::range T>
    [[nodiscard]] bool matches(const T& values) const {
        const SequenceMismatch found = mismatch(values);
        return !found.size_differs && !found.element && !found.matcher_index;
    }
    [[nodiscard]] std::string describe() const {
        const std::vector<std::string> words = detail::descriptions(matchers);
        if (words.empty()) {
            return "is empty";
        }
        if (words.size() == 1) {
            return "has 1 element that " + words[0];
        }
        return "has " + std::to_string(words.size()) + " elements where, in any order, " +
               detail::element_list(words, false);
    }
    template <detail::range T>
    [[nodiscard]] std::string explain(const T& values) const {
        const SequenceMismatch found = mismatch(values);
        if (found.size_differs) {
            return detail::element_count(found.size);
        }
        if (found.matcher_index && *found.matcher_index != detail::unpaired) {
            return "has no element that " +
                   MatcherList<Ms>::describe(matchers, *found.matcher_index);
        }
        if (found.element) {
            const auto elements = detail::element_addresses(values);
            const std::string left_over = detail::shown(*elements[*found.element]);
            if (found.matcher_index) {
                return "has no pairing of its elements with the conditions, one each: " +
                       left_over + " at index " + std::to_string(*found.element) + " is left over";
            }
            return detail::element_at(left_over, *found.element, "fits none of the conditions");
        }
        return {};
    }
};

template <class M>
[[nodiscard]] Contains<matcher_t<M>> contains(M&& m) {
    return {as_matcher(std::forward<M>(m))};
}
template <class M>
[[nodiscard]] Each<matcher_t<M>> each(M&& m) {
    return {as_matcher(std::forward<M>(m))};
}
template <class M>
[[nodiscard]] SizeIs<matcher_t<M>> size_is(M&& m) {
    return {as_matcher(std::forward<M>(m))};
}
[[nodiscard]] inline IsEmpty is_empty() {
    return {};
}
template <class... Ms>
[[nodiscard]] ElementsAre<std::tuple<matcher_t<Ms>...>> elements_are(Ms&&... ms) {
    return {{as_matcher(std::forward<Ms>(ms))...}};
}
template <class... Ms>
[[nodiscard]] UnorderedElementsAre<std::tuple<matcher_t<Ms>...>> unordered_elements_are(
    Ms&&... ms) {
    return {{as_matcher(std::forward<Ms>(ms))...}};
}

// As elements_are and unordered_elements_are, with the values or matchers
// in a range of their own, its length known only at run time.
template <detail::range R>
[[nodiscard]] auto elements_are_array(const R& expected) {
    using M = matcher_t<decltype(*std::begin(expected))>;
    std::vector<M> ms;
    for (const auto& e : expected) {
        ms.push_back(as_matcher(e));
    }
    return ElementsAre<std::vector<M>>{std::move(ms)};
}
template <detail::range R>
[[nodiscard]] auto unordered_elements_are_array(const R& expected) {
    using M = matcher_t<decltype(*std::begin(expected))>;
    std::vector<M> ms;
    for (const auto& e : expected) {
        ms.push_back(as_matcher(e));
    }
    return UnorderedElementsAre<std::vector<M>>{std::move(ms)};
}

// ---- Numbers -------------------------------------------------------------

namespace detail {
template <class T>
concept number = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// The representable values between two finite floating-point numbers of
// type F (float or double), NaN excluded.
template <class F>
std::uint64_t ulps_between(F a, F b) {
    using I = std::conditional_t<sizeof(F) == 4, std::int32_t, std::int64_t>;
    using U = std::make_unsigned_t<I>;
    // Sign and magnitude to an order in which neighbours differ by one.
    const auto ordered = [](F x) {
        const I bits = std::bit_cast<I>(x);
        return bits < 0 ? static_cast<I>(std::numeric_limits<I>::min() - bits) : bits;
    };
    const I ia = ordered(a);
    const I ib = ordered(b);
    return ia < ib ? static_cast<U>(static_cast<U>(ib) - static_cast<U>(ia))
                   : static_cast<U>(static_cast<U>(ia) - static_cast<U>(ib));
}
}  // namespace detail

// |value - target| <= tolerance. NaN fits nothing; an infinity fits itself.
template <class V, class Tol>
struct WithinAbs {
    V target;
    Tol tolerance;

    template <detail::number T>
    [[nodiscard]] bool matches(const T& value) const {
        using C = detail::near_type<T, V, Tol>;
        return static_cast<C>(value) == static_cast<C>(target) ||
               difference(value) <= static_cast<C>(tolerance);
    }
    [[nodiscard]] std::string describe() const {
        return "is within " + display_of(tolerance) + " of " + display_of(target);
    }
    template <detail::number T>
    [[nodiscard]] std::string explain(const T& value) const {
        return "differs by " + display_of(difference(value));
    }

  private:
    template <class T>
    detail::near_type<T, V, Tol> difference(const T& value) const {
        using C = detail::near_type<T, V, Tol>;
        return std::fabs(static_cast<C>(value) - static_cast<C>(target));
    }
};

// |value - target| <= tolerance * the larger of |value| and |target|.
template <class V, class Tol>
struct WithinRel {
    V target;
    Tol tolerance;

    template <detail::number T>
    [[nodiscard]] bool matches(const T& value) const {
        using C = detail::near_type<T, V, Tol>;
        const C a = static_cast<C>(value);
        const C b = static_cast<C>(target);
        return a == b || std::fabs(a - b) <=
                             static_cast<C>(tolerance) * std::fmax(std::fabs(a), std::fabs(b));
    }
    [[nodiscard]] std::string describe() const {
        return "is within a relative difference of " + display_of(tolerance) + " of " +
               display_of(target);
    }
    template <detail::number T>
    [[nodiscard]] std::string explain(const T& value) const {
        using C = detail::near_type<T, V, Tol>;
        const C a = static_cast<C>(value);
        const C b = static_cast<C>(target);
        const C difference = std::fabs(a - b);
        return "differs by " + display_of(difference) + ", a relative difference of " +
               display_of(difference / std::fmax(std::fabs(a), std::fabs(b)));
    }
};

// At most `ulps` representable values from `target`, counted in the
// value's own floating-point type.
template <class V>
struct WithinUlps {
    V target;
    std::uint64_t ulps;

    template <std::floating_point T>
    [[nodiscard]] bool matches(const T& value) const {
        const T t = static_cast<T>(target);
        if (value == t) {
            return true;
        }
        if (std::isnan(value) || std::isnan(t)) {
            return false;
        }
        if constexpr (sizeof(T) <= 8 && std::numeric_limits<T>::is_iec559) {
            return detail::ulps_between(value, t) <= ulps;
        } else {
            return detail::within_ulps(value, t, static_cast<int>(ulps));
        }
    }
    [[nodiscard]] std::string describe() const {
        return "is within " + std::to_string(ulps) + (ulps == 1 ? " ULP of " : " ULPs of ") +
               display_of(target);
    }
    template <std::floating_point T>
    [[nodiscard]] std::string explain(const T& value) const {
        const T t = static_cast<T>(target);
        std::string out = "differs by " + display_of(std::fabs(value - t));
        if constexpr (sizeof(T) <= 8 && std::numeric_limits<T>::is_iec559) {
            if (!std::isnan(value) && !std::isnan(t)) {
                const std::uint64_t apart = detail::ulps_between(value, t);
                out += " (" + std::to_string(apart) + (apart == 1 ? " ULP)" : " ULPs)");
            }
        }
        return out;
    }
};

template <class V, class Tol>
requires(detail::number<V>&& detail::number<Tol>)
    [[nodiscard]] WithinAbs<V, Tol> within_abs(V target, Tol tolerance) {
    return {target, tolerance};
}
template <class V, class Tol>
requires(detail::number<V>&& detail::number<Tol>)
    [[nodiscard]] WithinRel<V, Tol> within_rel(V target, Tol tolerance) {
    return {target, tolerance};
}
template <std::floating_point V>
[[nodiscard]] WithinUlps<V> within_ulps(V target, std::uint64_t ulps = 4) {
    return {target, ulps};
}

// ---- Optionals, pointers and members ----------------------------------------

namespace detail {
template <class T>
bool holds_value(const T& value) {
    if constexpr (requires { static_cast<bool>(value.has_value()); }) {
        return static_cast<bool>(value.has_value());
    } else {
        return static_cast<bool>(value);
    }
}
}  // namespace detail

// An optional holds a value; a pointer, smart ones included, is not null.
struct HasValue {
    template <class T>
    requires requires(const T& value) { detail::holds_value(value); }
    [[nodiscard]] bool matches(const T& value) const { return detail::holds_value(value); }
    [[nodiscard]] std::string describe() const { return "has a value"; }
};

// An optional holds a value that fits the matcher.
template <class M>
struct HasValueThat {
    M inner;

    template <class T>
    requires requires(const T& value) {
        detail::holds_value(value);
        *value;
    }
    [[nodiscard]] bool matches(const T& value) const {
        return detail::holds_value(value) && inner.matches(*value);
    }
    [[nodiscard]] std::string describe() const { return "has a value that " + inner.describe(); }
    template <class T>
    [[nodiscard]] std::string explain(const T& value) const {
        return detail::holds_value(value) ? detail::explanation_of(inner, *value)
                                          : std::string("has no value");
    }
};

// A pointer, raw or smart, points to a value that fits the matcher.
template <class M>
struct Pointee {
    M inner;

    template <class T>
    requires requires(const T& value) {
        static_cast<bool>(value);
        *value;
    }
    [[nodiscard]] bool matches(const T& value) const {
        return static_cast<bool>(value) && inner.matches(*value);
    }
    [[nodiscard]] std::string describe() const {
        return "points to a value that " + inner.describe();
    }
    template <class T>
    [[nodiscard]] std::string explain(const T& value) const {
        if (!static_cast<bool>(value)) {
            return "is null";
        }
        const std::string reason = detail::explanation_of(inner, *value);
        return "points to " + display_of(*value) + (reason.empty() ? "" : ", which " + reason);
    }
};

[[nodiscard]] inline HasValue has_value() {
    return {};
}
template <class M>
[[nodiscard]] HasValueThat<matcher_t<M>> has_value(M&& m) {
    return {as_matcher(std::forward<M>(m))};
}
template <class M>
[[nodiscard]] Pointee<matcher_t<M>> pointee(M&& m) {
    return {as_matcher(std::forward<M>(m))};
}

namespace detail {
// An object, or the object a raw pointer points to.
template <class T>
const auto* object_of(const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        return value;
    } else {
        return std::addressof(value);
    }
}
}  // namespace detail

// A data member of an object (or of the object a pointer points to) fits
// the matcher; `name` says which in descriptions.
template <class Member, class M>
struct Field {
    std::string name;
    Member member;
    M inner;

    template <class T>
    requires requires(const T& value, Member m) { detail::object_of(value)->*m; }
    [[nodiscard]] bool matches(const T& value) const {
        const auto* object = detail::object_of(value);
        return object != nullptr && inner.matches(object->*member);
    }
    [[nodiscard]] std::string describe() const {
        return (name.empty() ? std::string("has a field that ")
                             : "has a field " + name + " that ") +
               inner.describe();
    }
    template <class T>
    [[nodiscard]] std::string explain(const T& value) const {
        const auto* object = detail::object_of(value);
        if (object == nullptr) {
            return "is null";
        }
        const std::string reason = detail::explanation_of(inner, object->*member);
        return "has " + display_of(object->*member) +
               (name.empty() ? std::string(" in the field") : " in field " + name) +
               (reason.empty() ? "" : ", which " + reason);
    }
};

// What a member function without arguments returns fits the matcher.
template <class Getter, class M>
struct Property {
    std::string name;
    Getter getter;
    M inner;

    template <class T>
    requires requires(const T& value, Getter g) { (detail::object_of(value)->*g)(); }
    [[nodiscard]] bool matches(const T& value) const {
        const auto* object = detail::object_of(value);
        return object != nullptr && inner.matches((object->*getter)());
    }
    [[nodiscard]] std::string describe() const {
        return (name.empty() ? std::string("has a property that ")
                             : "has a property " + name + " that ") +
               inner.describe();
    }
    template <class T>
    [[nodiscard]] std::string explain(const T& value) const {
        const auto* object = detail::object_of(value);
        if (object == nullptr) {
            return "is null";
        }
        const auto& got = (object->*getter)();
        const std::string reason = detail::explanation_of(inner, got);
        return "returns " + display_of(got) +
               (name.empty() ? std::string(" from the property") : " from " + name) +
               (reason.empty() ? "" : ", which " + reason);
    }
};

template <class C, class F, class M>
requires std::is_member_object_pointer_v<F C::*>
[[nodiscard]] Field<F C::*, matcher_t<M>> field(F C::*member, M&& m) {
    return {std::string(), member, as_matcher(std::forward<M>(m))};
}
template <class C, class F, class M>
requires std::is_member_object_pointer_v<F C::*>
[[nodiscard]] Field<F C::*, matcher_t<M>> field(std::string name, F C::*member, M&& m) {
    return {std::move(name), member, as_matcher(std::forward<M>(m))};
}
template <class Getter, class M>
requires std::is_member_function_pointer_v<Getter>
[[nodiscard]] Property<Getter, matcher_t<M>> property(Getter getter, M&& m) {
    return {std::string(), getter, as_matcher(std::forward<M>(m))};
}
template <class Getter, class M>
requires std::is_member_function_pointer_v<Getter>
[[nodiscard]] Property<Getter, matcher_t<M>> property(std::string name, Getter getter, M&& m) {
    return {std::move(name), getter, as_matcher(std::forward<M>(m))};
}

// ---- Pairs and map entries -----------------------------------------------

// A pair (a map's entry among them) whose `first` fits the one matcher and
// whose `second` fits the other.
template <class First, class Second>
struct PairOf {
    First first;
    Second second;

    template <class T>
    requires(matcher_for<First, decltype(std::declval<const T&>().first)>&&
                 matcher_for<Second, decltype(std::declval<const T&>().second)>)
        [[nodiscard]] bool matches(const T& value) const {
        return first.matches(value.first) && second.matches(value.second);
    }
    [[nodiscard]] std::string describe() const {
        return "has a first that " + std::string(first.describe()) + " and a second that " +
               std::string(second.describe());
    }
    template <class T>
    [[nodiscard]] std::string explain(const T& value) const {
        if (!first.matches(value.first)) {
            const std::string reason = detail::explanation_of(first, value.first);
            return "has " + display_of(value.first) + " as its first" +
                   (reason.empty() ? "" : ", which " + reason);
        }
        const std::string reason = detail::explanation_of(second, value.second);
        return "has " + display_of(value.second) + " as its second" +
               (reason.empty() ? "" : ", which " + reason);
    }
};

// A pair whose `first` fits the matcher: in contains(), a map's key.
template <class M>
struct Key {
    M inner;

    template <class T>
    requires matcher_for<M, decltype(std::declval<const T&>().first)>
    [[nodiscard]] bool matches(const T& value) const { return inner.matches(value.first); }
    [[nodiscard]] std::string describe() const {
        return "has a key that " + std::string(inner.describe());
    }
};

template <class First, class Second>
[[nodiscard]] PairOf<matcher_t<First>, matcher_t<Second>> pair(First&& first, Second&& second) {
    return {as_matcher(std::forward<First>(first)), as_matcher(std::forward<Second>(second))};
}
template <class M>
[[nodiscard]] Key<matcher_t<M>> key(M&& m) {
    return {as_matcher(std::forward<M>(m))};
}

// ---- The checks ----------------------------------------------------------

namespace detail {
template <class T, class M>
std::string match_message(const T& value, const M& m) {
    return match_text(shown(value), std::string(m.describe()), explanation_of(m, value));
}

// Kept out of line, as the other checks' failure paths are.
template <class T, class M>
[[noreturn, gnu::noinline, gnu::cold]] void match_failed(const T& value, const M& m,
                                                         CallSite site) {
    fail_at(match_message(value, m), position_of_call(site, sizeof("assert_that") - 1));
}
template <class T, class M>
[[gnu::noinline, gnu::cold]] void match_recorded(const T& value, const M& m, CallSite site) {
    record_at(match_message(value, m), position_of_call(site, sizeof("expect_that") - 1));
}
}  // namespace detail

// Fails with the value, what the matcher expects and why the value falls
// short, unless `value` fits `m` (a matcher, or a value for eq).
template <class T, class M>
void assert_that(const T& value, const M& m, CallSite site = CallSite::current()) {
    if constexpr (matcher<M>) {
        static_assert(matcher_for<M, T>, "this matcher cannot check a value of this type");
        if constexpr (matcher_for<M, T>) {
            if (!m.matches(value)) {
                detail::match_failed(value, m, site);
            }
        }
    } else {
        assert_that(value, eq(m), site);
    }
}

// As assert_that, but records the failure and lets the test go on; yields
// whether the value fits.
template <class T, class M>
bool expect_that(const T& value, const M& m, CallSite site = CallSite::current()) {
    if constexpr (matcher<M>) {
        static_assert(matcher_for<M, T>, "this matcher cannot check a value of this type");
        if constexpr (matcher_for<M, T>) {
            if (!m.matches(value)) {
                detail::match_recorded(value, m, site);
                return false;
            }
        }
        return true;
    } else {
        return expect_that(value, eq(m), site);
    }
}

}  // namespace test_runner
