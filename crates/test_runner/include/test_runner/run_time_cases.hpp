#pragma once

// Cases made at run time: a test over values computed when the run starts
// (strings, vectors, lines read from a file), each value a test of its own.
//
//   std::vector<std::string> inputs() { return read_lines("inputs.txt"); }
//   TEST_RUNNER_TEST_CASES_AT_RUN_TIME(parses, inputs, input) { ... input ... }
//
// declares parses::<name> for every value `inputs()` returns. The second
// argument is a function (or lambda) returning a container of the values,
// or a container at namespace scope; it is called once, when the run
// starts, before the command line selects. A case is named by the option
// test_runner::named_by(fn), fn taking a value and returning its name; else
// by the value's `name` member, as in a table of cases; else by the value
// as the runner shows it, made a name (see docs/writing-tests.md). Options
// are those of TEST_RUNNER_TEST_CASES.

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "test_runner/assert.hpp"
#include "test_runner/declare.hpp"

namespace test_runner {

// The option naming each case made at run time by `name(value)`.
template <class Namer>
struct NamedBy {
    Namer name;
};

template <class Namer>
[[nodiscard]] constexpr NamedBy<Namer> named_by(Namer name) {
    return {name};
}

namespace detail {

// One declaration of cases made at run time: registered at start-up like a
// declared test, made into descriptors when the run starts.
class RunTimeCases {
  public:
    // Appends the descriptors of the declaration's cases; throws when the
    // values or their names cannot be made.
    using Make = void (*)(const RunTimeCases& self, std::vector<TestDescriptor>& out);

    RunTimeCases(const TestDescriptor* declared, Make make) noexcept;
    RunTimeCases(const RunTimeCases&) = delete;
    RunTimeCases& operator=(const RunTimeCases&) = delete;

    [[nodiscard]] const TestDescriptor& declared() const noexcept { return *declared_; }
    [[nodiscard]] const RunTimeCases* next() const noexcept { return next_; }
    void make(std::vector<TestDescriptor>& out) const { make_(*this, out); }

  private:
    const TestDescriptor* declared_;
    Make make_;
    const RunTimeCases* next_;
};

// The most recently registered declaration, or null.
[[nodiscard]] const RunTimeCases* first_run_time_cases() noexcept;

// Appends one descriptor per case to `out`: `declared` with the case's full
// name, `run` and the case's context. `given` names are the user's, kept as
// they are (an empty one, one with a control character or one repeated is
// an error); the others are values as shown, made into names.
void add_run_time_cases(const TestDescriptor& declared, std::vector<std::string> names, bool given,
                        const std::vector<const void*>& contexts, ContextTestFn run,
                        std::vector<TestDescriptor>& out);

struct NoNamer {};

template <class Option>
inline constexpr bool is_named_by = false;
template <class Namer>
inline constexpr bool is_named_by<NamedBy<Namer>> = true;

// The declaration's descriptor with its options but the namer, which the
// declaration keeps itself.
template <class... Options>
[[nodiscard]] constexpr TestDescriptor with_run_time_options(TestDescriptor d, Options... options) {
    const auto take = [&d](const auto& option) {
        if constexpr (!is_named_by<std::remove_cvref_t<decltype(option)>>) {
            apply(d, option);
        }
    };
    (take(options), ...);
    return d;
}

template <class Namer>
class RunTimeCasesNamed : public RunTimeCases {
  public:
    RunTimeCasesNamed(const TestDescriptor* declared, Make make, Namer namer) noexcept
        : RunTimeCases(declared, make), namer_(namer) {}
    [[nodiscard]] const Namer& namer() const noexcept { return namer_; }

  private:
    Namer namer_;
};

// The values of a declaration: what a function returns, or a copy of a
// container.
template <class Source>
[[nodiscard]] auto made_values(const Source& source) {
    if constexpr (std::is_invocable_v<const Source&>) {
        return source();
    } else {
        return source;
    }
}

template <class Values>
using made_value_t = std::remove_cvref_t<decltype(*std::begin(std::declval<Values&>()))>;

template <class Value>
concept named_case = requires(const Value& value) {
    std::string_view(value.name);
};

template <class Value, auto Body>
std::optional<std::string> run_made_case(const void* context) {
    Body(*static_cast<const Value*>(context));
    return std::nullopt;
}

template <auto MakeValues, auto Body, class Namer>
void make_run_time_cases(const RunTimeCases& self, std::vector<TestDescriptor>& out) {
    using Values = decltype(MakeValues());
    using Value = made_value_t<Values>;
    // The values are the contexts of their tests, so they live as long as
    // the process: a test may still run while static objects are destroyed.
    // Held by a static, they are reachable to a leak checker until the end.
    static const Values* const values = new Values(MakeValues());
    std::vector<std::string> names;
    std::vector<const void*> contexts;
    for (const Value& value : *values) {
        contexts.push_back(std::addressof(value));
        if constexpr (!std::is_same_v<Namer, NoNamer>) {
            names.emplace_back(
                static_cast<const RunTimeCasesNamed<Namer>&>(self).namer().name(value));
        } else if constexpr (named_case<Value>) {
            names.emplace_back(std::string_view(value.name));
        } else {
            names.push_back(display_of(value));
        }
    }
    const bool given = !std::is_same_v<Namer, NoNamer> || named_case<Value>;
    add_run_time_cases(self.declared(), std::move(names), given, contexts,
                       &run_made_case<Value, Body>, out);
}

// The registration of a declaration, with the namer among its options.
template <auto MakeValues, auto Body>
[[nodiscard]] RunTimeCasesNamed<NoNamer> run_time_cases(const TestDescriptor* declared) {
    return {declared, &make_run_time_cases<MakeValues, Body, NoNamer>, NoNamer{}};
}
template <auto MakeValues, auto Body, class Option, class... Options>
[[nodiscard]] auto run_time_cases(const TestDescriptor* declared, Option option,
                                  Options... options) {
    if constexpr (is_named_by<Option>) {
        static_assert((!is_named_by<Options> && ...),
                      "a declaration takes one test_runner::named_by");
        return RunTimeCasesNamed<Option>{declared, &make_run_time_cases<MakeValues, Body, Option>,
                                         option};
    } else {
        return run_time_cases<MakeValues, Body>(declared, options...);
    }
}

}  // namespace detail

}  // namespace test_runner

#define TEST_RUNNER_TEST_CASES_AT_RUN_TIME(name, cases, c, ...)                                    \
    struct test_runner_scope_##name;                                                               \
    static auto test_runner_values_##name() {                                                      \
        return ::test_runner::detail::made_values(cases);                                          \
    }                                                                                              \
    static void name(                                                                              \
        const ::test_runner::detail::made_value_t<decltype(test_runner_values_##name())>& c);      \
    TEST_RUNNER_DECLARE_NAME_TABLE_(name, ::test_runner::detail::single_name);                     \
    static constexpr auto test_runner_tags_##name = ::test_runner::detail::tags_of(__VA_ARGS__);   \
    static constexpr ::test_runner::TestDescriptor test_runner_declared_##name =                   \
        __VA_OPT__(::test_runner::detail::with_run_time_options)(::test_runner::detail::describe(  \
            test_runner_name_##name[0], TEST_RUNNER_SOURCE_,                                       \
            ::test_runner::detail::NameLayout{sizeof("TEST_RUNNER_TEST_CASES_AT_RUN_TIME") - 1, 0, \
                                              4 + sizeof(#cases) - 1 + sizeof(#c) -                \
                                                  1 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1)},    \
            sizeof(#name) - 1, test_runner_tags_##name.data(), test_runner_tags_##name.size(),     \
            nullptr) __VA_OPT__(, ) __VA_ARGS__);                                                  \
    static const auto test_runner_registration_##name =                                            \
        ::test_runner::detail::run_time_cases<&test_runner_values_##name, &name>(                  \
            &test_runner_declared_##name __VA_OPT__(, ) __VA_ARGS__);                              \
    static void name(                                                                              \
        const ::test_runner::detail::made_value_t<decltype(test_runner_values_##name())>& c)
