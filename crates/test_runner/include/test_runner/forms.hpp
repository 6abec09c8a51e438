#pragma once

// Declaration forms of several tests at once, and of tests with a fixture.
// Each case or type is a descriptor of its own, registered like any test.
//
//   constexpr MoneyCase money_cases[] = {{"zero", "0", 0}, {"cents", "0.05", 5}};
//   TEST_RUNNER_TEST_CASES(parses_money, money_cases, c) { ... c.text ... }
//
// declares parses_money::zero and parses_money::cents. The cases are a
// constexpr array (C array or std::array) of static storage whose element
// type has a `name` member; two cases of one name do not compile. Values
// that cannot be constexpr (strings, vectors, a file's lines) are cases made
// at run time (test_runner/run_time_cases.hpp).
//
//   TEST_RUNNER_TYPED_TEST(adds_up, T, int, long) { ... T ... }
//   TEST_RUNNER_TYPED_TEST_WITH(adds_up, T, (int, long), test_runner::tags("math")) { ... }
//
// declare adds_up::<int> and adds_up::<long>, the types named as written;
// the second form, the types in parentheses, takes options.
//
//   struct Bank { Account account; void set_up(); void tear_down(); static void set_up_suite(); };
//   TEST_RUNNER_FIXTURE_TEST(Bank, pays_out) { ... account ... }
//
// runs the body as a member of a class derived from Bank, on a Bank built
// for this test on its own thread. set_up, tear_down and set_up_suite are
// optional (public or protected): set_up before the body, tear_down after it
// even when set_up or the body failed (its failed checks are listed first,
// and a failed assertion of its own is added to theirs), set_up_suite once per process before the
// first test of the fixture, its failure failing every test of the fixture.
//
// Spans are the declared name's, as for TEST_RUNNER_TEST (see declare.hpp).

#include <array>
#include <cstddef>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "test_runner/declare.hpp"

namespace test_runner {

template <auto Body>
std::optional<std::string> test_fn();

namespace detail {

template <std::size_t>
struct ConstantProbe {};

// Whether the compiler can read the names of a table of cases: not when the
// table is not constexpr, or not an array.
template <const auto& Cases>
inline constexpr bool constant_cases = requires {
    typename ConstantProbe<case_names(Cases).size()>;
};

// The names of a table of cases; for a table that is not constant, one
// stand-in, so that its declaration fails on the static assertion alone.
template <const auto& Cases>
[[nodiscard]] constexpr auto checked_case_names() {
    if constexpr (constant_cases<Cases>) {
        return case_names(Cases);
    } else {
        return std::array<std::string_view, 1>{"table"};
    }
}

template <const auto& Cases, auto Body, std::size_t I>
void run_case() {
    Body(Cases[I]);
}

template <const auto& Cases, auto Body>
[[nodiscard]] constexpr auto case_fns() {
    if constexpr (constant_cases<Cases>) {
        constexpr std::size_t count = std::size(Cases);
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<TestBody, count>{&run_case<Cases, Body, I>...};
        }
        (std::make_index_sequence<count>{});
    } else {
        return std::array<TestBody, 1>{};
    }
}

template <class... Types>
inline constexpr std::size_t count_types = sizeof...(Types);

// `fn_of` gives the test function of one type.
template <class... Types, class FnOf>
[[nodiscard]] constexpr std::array<TestBody, sizeof...(Types)> typed_fns(FnOf fn_of) {
    return {fn_of.template operator()<Types>()...};
}

// Throws the failure of `first` (set-up or body) with the failure of the
// tear-down added after its message; at the first's position when it was
// an assertion.
[[noreturn]] void throw_with_tear_down_failure(std::exception_ptr first,
                                               std::exception_ptr tear_down);

// The base of a fixture test's class: reaches the fixture's optional
// members from inside the derived class, so protected ones count too.
template <class Fixture>
struct FixtureTest : Fixture {
    static void test_runner_set_up_suite() {
        if constexpr (requires { FixtureTest::set_up_suite(); }) {
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
            // A static's initialisation runs once even when threads race to
            // it; the failure is kept, so every test of the fixture fails.
            static const std::exception_ptr failure = []() -> std::exception_ptr {
                try {
                    FixtureTest::set_up_suite();
                } catch (...) {
                    return std::current_exception();
                }
                return nullptr;
            }();
            if (failure) {
                std::rethrow_exception(failure);
            }
#endif  // without exceptions, run_fixture_test refuses the build
        }
    }
    void test_runner_set_up() {
        if constexpr (requires(FixtureTest & test) { test.set_up(); }) {
            this->set_up();
        }
    }
    void test_runner_tear_down() {
        if constexpr (requires(FixtureTest & test) { test.tear_down(); }) {
            this->tear_down();
        }
    }
};

template <class Test>
void run_fixture_test() {
    Test::test_runner_set_up_suite();
    Test test;
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
    std::exception_ptr failure;
    try {
        test.test_runner_set_up();
        test.test_runner_body();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        test.test_runner_tear_down();
    } catch (...) {
        if (!failure) {
            throw;
        }
        throw_with_tear_down_failure(failure, std::current_exception());
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
#else
    // A file compiled without exceptions may hold no try block (clang
    // rejects one even in a template nobody uses): without one, tear_down
    // could not run after a failed set_up or body, so such a file declares
    // no fixture test, and is told so where it tries.
    static_assert(sizeof(Test) == 0,
                  "fixture_test_needs_exceptions: TEST_RUNNER_FIXTURE_TEST runs tear_down after a "
                  "failed set_up or body, which needs exceptions in its file");
    static_cast<void>(test);
#endif
}

}  // namespace detail

}  // namespace test_runner

#define TEST_RUNNER_TEST_CASES(name, cases, c, ...)                                              \
    static_assert(::test_runner::detail::constant_cases<cases>,                                  \
                  "a table of cases must be a constexpr array at namespace scope; for values "   \
                  "made at run time use TEST_RUNNER_TEST_CASES_AT_RUN_TIME "                     \
                  "(test_runner/run_time_cases.hpp)");                                           \
    struct test_runner_scope_##name;                                                             \
    static void name(const std::remove_cvref_t<decltype((cases)[0])>& c);                        \
    TEST_RUNNER_DECLARE_NAME_TABLE_(name, ::test_runner::detail::checked_case_names<cases>(),    \
                                    true);                                                       \
    static constexpr auto test_runner_tags_##name = ::test_runner::detail::tags_of(__VA_ARGS__); \
    static constexpr auto test_runner_declared_##name = ::test_runner::detail::describe_each(    \
        test_runner_name_##name, TEST_RUNNER_SOURCE_,                                            \
        ::test_runner::detail::NameLayout{                                                       \
            sizeof("TEST_RUNNER_TEST_CASES") - 1, 0,                                             \
            4 + sizeof(#cases) - 1 + sizeof(#c) - 1 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1)},  \
        sizeof(#name) - 1, test_runner_tags_##name,                                              \
        ::test_runner::detail::case_fns<cases, &name>() __VA_OPT__(, ) __VA_ARGS__);             \
    static const ::test_runner::detail::Registration test_runner_registration_##name{            \
        test_runner_declared_##name.data(), test_runner_declared_##name.size()};                 \
    static void name(const std::remove_cvref_t<decltype((cases)[0])>& c)

#define TEST_RUNNER_TYPED_TEST(name, T, ...)                                 \
    TEST_RUNNER_TYPED_TEST_("TEST_RUNNER_TYPED_TEST", name, T, #__VA_ARGS__, \
                            4 + sizeof(#T) - 1 + sizeof(#__VA_ARGS__) - 1, (__VA_ARGS__))

// A typed test with options: the types in parentheses, then the options.
//   TEST_RUNNER_TYPED_TEST_WITH(adds_up, T, (int, long), test_runner::tags("math"))
#define TEST_RUNNER_TYPED_TEST_WITH(name, T, types, ...)                                          \
    TEST_RUNNER_TYPED_TEST_(                                                                      \
        "TEST_RUNNER_TYPED_TEST_WITH", name, T, TEST_RUNNER_TEXT_OF_(TEST_RUNNER_UNPAREN_ types), \
        4 + sizeof(#T) - 1 + sizeof(#types) - 1 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1),        \
        types __VA_OPT__(, ) __VA_ARGS__)
#define TEST_RUNNER_UNPAREN_(...) __VA_ARGS__
#define TEST_RUNNER_TEXT_OF_(...) TEST_RUNNER_TEXT_OF_I_(__VA_ARGS__)
#define TEST_RUNNER_TEXT_OF_I_(...) #__VA_ARGS__

// `types` is the parenthesised list; `after` the length of the text after
// the name within the macro's parentheses.
#define TEST_RUNNER_TYPED_TEST_(macro, name, T, type_text, after, types, ...)                    \
    struct test_runner_scope_##name;                                                             \
    template <class T>                                                                           \
    static void name();                                                                          \
    static constexpr auto test_runner_types_##name = ::test_runner::detail::type_names<          \
        ::test_runner::detail::count_types<TEST_RUNNER_UNPAREN_ types>>(type_text);              \
    TEST_RUNNER_DECLARE_NAME_TABLE_(name, test_runner_types_##name, true, "<", ">");             \
    static constexpr auto test_runner_tags_##name = ::test_runner::detail::tags_of(__VA_ARGS__); \
    static constexpr auto test_runner_declared_##name = ::test_runner::detail::describe_each(    \
        test_runner_name_##name, TEST_RUNNER_SOURCE_,                                            \
        ::test_runner::detail::NameLayout{sizeof(macro) - 1, 0, after}, sizeof(#name) - 1,       \
        test_runner_tags_##name,                                                                 \
        ::test_runner::detail::typed_fns<TEST_RUNNER_UNPAREN_ types>(                            \
            []<class U>() { return &name<U>; }) __VA_OPT__(, ) __VA_ARGS__);                     \
    static const ::test_runner::detail::Registration test_runner_registration_##name{            \
        test_runner_declared_##name.data(), test_runner_declared_##name.size()};                 \
    template <class T>                                                                           \
    static void name()

// A fixture test is named after its fixture, `Stack::starts_empty`, so two
// fixtures may each have a test of one name. Its own identifiers carry the
// line as well as the name for the same reason.
#define TEST_RUNNER_FIXTURE_TEST(Fixture, name, ...) \
    TEST_RUNNER_FIXTURE_TEST_AT_(Fixture, name, TEST_RUNNER_LINE_ID_(name, __LINE__), __VA_ARGS__)
#define TEST_RUNNER_LINE_ID_(name, line) TEST_RUNNER_PASTE_LINE_(name, line)
#define TEST_RUNNER_PASTE_LINE_(name, line) name##_at_##line
// A step between, so that the identifier is expanded before it is pasted.
#define TEST_RUNNER_FIXTURE_TEST_AT_(...) TEST_RUNNER_FIXTURE_TEST_ID_(__VA_ARGS__)

#define TEST_RUNNER_FIXTURE_TEST_ID_(Fixture, name, id, ...)                                   \
    struct test_runner_fixture_##id : ::test_runner::detail::FixtureTest<Fixture> {            \
        void test_runner_body();                                                               \
    };                                                                                         \
    struct test_runner_scope_##id;                                                             \
    TEST_RUNNER_DECLARE_NAMES_(id, #Fixture "::" #name, ::test_runner::detail::single_name);   \
    static constexpr auto test_runner_tags_##id = ::test_runner::detail::tags_of(__VA_ARGS__); \
    static constexpr ::test_runner::TestDescriptor test_runner_declared_##id =                 \
        __VA_OPT__(::test_runner::detail::with_options)(::test_runner::detail::describe(       \
            test_runner_name_##id[0], TEST_RUNNER_SOURCE_,                                     \
            ::test_runner::detail::NameLayout{sizeof("TEST_RUNNER_FIXTURE_TEST") - 1,          \
                                              2 + sizeof(#Fixture) - 1,                        \
                                              0 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1)},    \
            sizeof(#name) - 1, test_runner_tags_##id.data(), test_runner_tags_##id.size(),     \
            &::test_runner::detail::run_fixture_test<test_runner_fixture_##id>) __VA_OPT__(, ) \
                                                            __VA_ARGS__);                      \
    static const ::test_runner::detail::Registration test_runner_registration_##id{            \
        &test_runner_declared_##id};                                                           \
    void test_runner_fixture_##id::test_runner_body()
