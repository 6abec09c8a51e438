/*
 * Declares the checks, test and event types, and registration templates that a GoogleTest suite
 * compiles against. Declaration macros create static initialisers that call
 * MakeAndRegisterTestInfo, or queue work through AddDeferredRegistration when patterns and
 * instantiations must first be collected; RUN_ALL_TESTS then enters through UnitTest::Run. A check
 * evaluates its operands into an AssertionResult or a failure text, and builds an AssertHelper
 * when there is something to report, whose assignment from a Message ends the statement. Values in
 * messages pass through UniversalPrint. Parameterised tests share per-fixture state in
 * ParameterizedSuite and read their value through pointers set just before the fixture is built.
 */
#pragma once

// test_runner's GoogleTest layer: the declaration forms, checks, fixtures,
// events and entry of GoogleTest, so that a GoogleTest suite compiles
// unchanged and runs on test_runner, each test on a fresh thread with its
// output captured, time limits, retries and isolation. Link
// test_runner::gtest_main (or test_runner::gtest and a main of your own)
// instead of GTest::gtest_main. What differs and what is missing is in
// docs/googletest-layer.md; gmock is not part of it.
//
// Built on test_runner's public interface alone: every test is a descriptor
// with a context value (its TestInfo), failures are recorded with
// test_runner::record_failure at the check's position, and RUN_ALL_TESTS is
// test_runner::run_tests.

// The runner's interface is C++20. A suite written for an older standard
// (CMake raises it through test_runner::gtest; a build that only adds the
// include path does not) gets this line first, not a page of errors from
// inside the runner's headers.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error \
    "test_runner's GoogleTest layer needs C++20 or later: compile the suite with -std=c++20 (CMake: CMAKE_CXX_STANDARD 20, or link test_runner::gtest)"
#endif

#include <any>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <deque>
#include <exception>
#include <functional>
#include <iomanip>
#include <iosfwd>
#include <iostream>
#include <iterator>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

// Suites written for GoogleTest use what its header happens to bring in
// (std::cerr, std::map, assert, the C library's names, and on POSIX systems
// <unistd.h>, <regex.h> and <signal.h>) without including it themselves; the
// layer brings in at least as much, so that they build unchanged. The
// runner's own header stays light.
#include <assert.h>
#include <ctype.h>
#include <float.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#if defined(_WIN32)
#if __has_include(<io.h>)
#include <io.h>
#endif
#if __has_include(<direct.h>)
#include <direct.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#else
#if __has_include(<unistd.h>)
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#if __has_include(<sys/wait.h>)
#include <sys/wait.h>
#endif
#if __has_include(<regex.h>)
#include <regex.h>
#endif
#endif
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "test_runner/test_runner.hpp"

#ifndef TEST_RUNNER_SOURCE_ROOT
// A fallback for builds that do not define the macro. The registration macros pass its value along
// with __FILE__, and ScopedTrace passes it to FileAsShown, so both the names of tests' source
// files and the positions in traces depend on it.
#define TEST_RUNNER_SOURCE_ROOT ""
#endif

namespace testing {

// These names are needed before their definitions: TestFactory returns a Test*, TestInfo points
// back to its TestSuite, and the listener interface takes UnitTest by reference.
class Test;
class TestInfo;
class TestSuite;
class UnitTest;

// ---------------------------------------------------------------------------
// Printing values as failure messages show them.

namespace internal {

// True when an unqualified PrintTo(value, os) compiles. No PrintTo is declared in this header
// before this point, so for a user's type the function is found by argument-dependent lookup and
// must live in a namespace associated with the type.
template <class T>
concept HasPrintTo = requires(const T& value, std::ostream* os) {
    PrintTo(value, os);
};
template <class T>
concept Streamable = requires(std::ostream& os, const T& value) {
    os << value;
};
// Anything std::begin and std::end accept, arrays included, except what converts to
// std::string_view: without that exclusion text would also count as a list of characters.
template <class T>
concept Container = requires(const T& value) {
    std::begin(value);
    std::end(value);
}
&&!std::is_convertible_v<const T&, std::string_view>;

// Each trait is false in general and true for one partial specialisation. PrintValue strips const
// and references before asking, which matters because the specialisations match only the bare
// std::pair, std::tuple or std::optional.
template <class T>
inline constexpr bool is_pair = false;
template <class A, class B>
inline constexpr bool is_pair<std::pair<A, B>> = true;
template <class T>
inline constexpr bool is_tuple = false;
template <class... Ts>
inline constexpr bool is_tuple<std::tuple<Ts...>> = true;
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

std::string PrintQuoted(std::string_view text);
std::string PrintChar(int value);
// A wchar_t as GoogleTest shows it: L'a' (97, 0x61).
std::string PrintWideChar(wchar_t value);
// A char8_t, char16_t or char32_t: U+0061.
std::string PrintUnicodeChar(char32_t value);
// Code units as a string literal with `prefix` (L, u, U, u8): L"abc".
std::string PrintUnitsQuoted(const char* prefix, const std::uint32_t* units, std::size_t size);

// Covers the four character types whose text is printed as code units with a literal prefix. Plain
// char is left out because it goes through PrintChar and PrintQuoted.
template <class C>
inline constexpr bool is_wide_char = std::is_same_v<C, wchar_t> || std::is_same_v<C, char8_t> ||
                                     std::is_same_v<C, char16_t> || std::is_same_v<C, char32_t>;

// Gives the prefix for PrintUnitsQuoted: char16_t gives u, for example. The last branch takes
// whatever is left, so callers must ask only for types that satisfy is_wide_char.
template <class C>
constexpr const char* literal_prefix() {
    if constexpr (std::is_same_v<C, wchar_t>) {
        return "L";
    } else if constexpr (std::is_same_v<C, char8_t>) {
        return "u8";
    } else if constexpr (std::is_same_v<C, char16_t>) {
        return "u";
    } else {
        return "U";
    }
}

// Widens text of any wide character type to 32-bit units, so that one non-template function can do
// the quoting.
template <class C>
std::string PrintWideQuoted(std::basic_string_view<C> text) {
    std::vector<std::uint32_t> units;
    units.reserve(text.size());
    for (const C unit : text) {
        // The cast through the unsigned type comes first so that a signed unit is not
        // sign-extended. With a signed 16-bit unit holding the bits 0xD83D, converting directly
        // would give 0xFFFFD83D; by way of the unsigned type it stays 0x0000D83D.
        units.push_back(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<C>>(unit)));
    }
    return PrintUnitsQuoted(literal_prefix<C>(), units.data(), units.size());
}

template <class T>
inline constexpr bool is_wide_string = false;
template <class C, class Traits, class Alloc>
inline constexpr bool is_wide_string<std::basic_string<C, Traits, Alloc>> = is_wide_char<C>;
std::string PrintBytes(const void* object, std::size_t size);
std::string PrintPointer(const volatile void* pointer);

// Declared ahead of PrintValue because the two call each other: PrintValue comes back here for the
// parts of an optional, pair, tuple or container.
template <class T>
void UniversalPrint(const T& value, std::ostream* os);

// Picks one way to print from the static type, and the first branch that matches wins, so the
// order is part of the behaviour. Strings and characters come before PrintTo, PrintTo before
// streaming, and streaming before the container form. A container with its own operator<< is
// therefore printed by that operator, and raw bytes are the last resort for a type nothing else
// fits.
template <class T>
void PrintValue(const T& value, std::ostream* os) {
    using U = std::remove_cvref_t<T>;
    // Decided before the arithmetic branch, which would stream a bool as 1 or 0. The character
    // types are taken out early for the same reason: they are arithmetic too and would be streamed
    // bare instead of going through PrintChar.
    if constexpr (std::is_same_v<U, bool>) {
        *os << (value ? "true" : "false");
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        *os << "(nullptr)";
    } else if constexpr (std::is_same_v<U, std::nullopt_t>) {
        *os << "(nullopt)";
    } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char> ||
                         std::is_same_v<U, unsigned char>) {
        *os << PrintChar(static_cast<int>(value));
    } else if constexpr (std::is_same_v<U, wchar_t>) {
        *os << PrintWideChar(value);
    } else if constexpr (is_wide_char<U>) {
        *os << PrintUnicodeChar(static_cast<char32_t>(value));
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        *os << (value == nullptr ? std::string("NULL") : PrintQuoted(value));
    } else if constexpr (std::is_pointer_v<U> &&
                         is_wide_char<std::remove_cv_t<std::remove_pointer_t<U>>>) {
        using C = std::remove_cv_t<std::remove_pointer_t<U>>;
        *os << (value == nullptr ? std::string("NULL")
                                 : PrintWideQuoted(std::basic_string_view<C>(value)));
    } else if constexpr (std::is_array_v<U> &&
                         is_wide_char<std::remove_cv_t<std::remove_extent_t<U>>>) {
        using C = std::remove_cv_t<std::remove_extent_t<U>>;
        *os << PrintWideQuoted(std::basic_string_view<C>(value));
    } else if constexpr (is_wide_string<U>) {
        *os << PrintWideQuoted(std::basic_string_view<typename U::value_type>(value));
    } else if constexpr (std::is_convertible_v<const U&, std::string_view> && !HasPrintTo<U>) {
        *os << PrintQuoted(std::string_view(value));
    } else if constexpr (HasPrintTo<U>) {
        // A user's PrintTo beats operator<< and the container form. It also beats the string form,
        // because the branch above steps aside when PrintTo exists for a type that converts to
        // std::string_view.
        PrintTo(value, os);
    } else if constexpr (std::is_arithmetic_v<U>) {
        *os << value;
    } else if constexpr (std::is_pointer_v<U> && std::is_function_v<std::remove_pointer_t<U>>) {
        *os << PrintPointer(reinterpret_cast<const void*>(value));
    } else if constexpr (std::is_pointer_v<U>) {
        *os << PrintPointer(value);
    } else if constexpr (is_optional<U>) {
        // Recursing through UniversalPrint gives the contained value the full choice of forms: an
        // optional<bool> holding true prints as (true), an empty one as (nullopt).
        if (value) {
            *os << '(';
            UniversalPrint(*value, os);
            *os << ')';
        } else {
            *os << "(nullopt)";
        }
    } else if constexpr (is_pair<U>) {
        *os << '(';
        // The members are printed recursively, so nested pairs work: a pair of 1 and a pair of 2
        // and 3 prints as (1, (2, 3)).
        UniversalPrint(value.first, os);
        *os << ", ";
        UniversalPrint(value.second, os);
        *os << ')';
    } else if constexpr (is_tuple<U>) {
        *os << '(';
        std::apply(
            [os](const auto&... element) {
                // The fold runs left to right over the comma operator, so the flag is still true
                // for the first element alone. A tuple of 1, 2 and 3 gives (1, 2, 3), and an empty
                // tuple gives ().
                bool first = true;
                ((*os << (first ? "" : ", "), UniversalPrint(element, os), first = false), ...);
            },
            value);
        *os << ')';
    } else if constexpr (Streamable<U>) {
        *os << value;
    } else if constexpr (Container<U>) {
        // As GoogleTest shows a container: at most 32 elements.
        constexpr std::size_t shown = 32;
        *os << '{';
        // The count chooses the separator and the closing brace. Values 1 and 2 print as { 1, 2 }
        // and an empty container as {}. With 33 elements, 32 are printed, the test at the top of
        // the loop then writes the dots and leaves, and the closing brace follows.
        std::size_t count = 0;
        for (const auto& element : value) {
            if (count == shown) {
                *os << ", ...";
                break;
            }
            *os << (count == 0 ? " " : ", ");
            UniversalPrint(element, os);
            ++count;
        }
        *os << (count == 0 ? "}" : " }");
    } else if constexpr (std::is_enum_v<U>) {
        *os << static_cast<std::underlying_type_t<U>>(value);
    } else {
        *os << PrintBytes(std::addressof(value), sizeof(U));
    }
}

// The entry for printing a value of any type. Taking it by const reference keeps arrays as arrays,
// so an int[3] reaches the container branch of PrintValue and is not reduced to a pointer.
template <class T>
void UniversalPrint(const T& value, std::ostream* os) {
    PrintValue(value, os);
}

}  // namespace internal

namespace internal {
std::string WideToUtf8(std::wstring_view text);
}  // namespace internal

// Runs UniversalPrint into a private stream, so formatting flags set on other streams have no
// effect on the text. Calling str on the moved stream lets the C++20 library hand over its buffer
// without a copy.
template <class T>
std::string PrintToString(const T& value) {
    std::ostringstream out;
    internal::UniversalPrint(value, &out);
    return std::move(out).str();
}

// ---------------------------------------------------------------------------
// Messages and results of checks.

class Message {
  public:
    Message() = default;
    // A std::ostringstream cannot be copied, so the copy takes over the text collected so far and
    // starts a stream of its own. Manipulator state such as std::hex stays behind with the
    // original.
    Message(const Message& other) { stream_ << other.GetString(); }
    explicit Message(const char* text) { stream_ << text; }

    // Takes any value, even one without operator<<, and falls back on the printer used by the
    // checks. The static type decides the branch, and the tests for wide text, pointers and bool
    // must come before the general streaming test, since such values can be streamable in a less
    // readable form.
    template <class T>
    Message& operator<<(const T& value) {
        if constexpr (std::is_convertible_v<const T&, std::wstring_view>) {
            // Wide text reads as UTF-8, as GoogleTest's messages show it.
            if constexpr (std::is_pointer_v<T>) {
                // The null test has to precede the std::wstring_view, whose constructor looks for
                // the terminator by reading through the pointer. It is compiled for pointers only,
                // as arrays and string objects cannot be null.
                if (value == nullptr) {
                    stream_ << "(null)";
                    return *this;
                }
            }
            stream_ << internal::WideToUtf8(std::wstring_view(value));
        } else if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char*> &&
                             !std::is_same_v<T, char*>) {
            // Pointers other than const char* and char* are printed as the checks print them, so a
            // null pointer or an address looks the same in a user's message as in the text of a
            // failed comparison.
            internal::UniversalPrint(value, &stream_);
        } else if constexpr (std::is_same_v<T, bool>) {
            stream_ << (value ? "true" : "false");
        } else if constexpr (internal::Streamable<T>) {
            stream_ << value;
        } else {
            internal::UniversalPrint(value, &stream_);
        }
        return *this;
    }
    // std::endl and its kin are function templates, from which the general overload cannot deduce
    // T. This parameter type names the one instantiation that is wanted.
    Message& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        stream_ << manipulator;
        return *this;
    }
    [[nodiscard]] std::string GetString() const { return stream_.str(); }

  private:
    std::ostringstream stream_;
};

// Lets a Message be streamed wherever text is expected, including into another Message or an
// AssertionResult, by handing over the text it has collected.
inline std::ostream& operator<<(std::ostream& os, const Message& message) {
    return os << message.GetString();
}

// A verdict together with the text that explains it. Predicate functions return it, and the check
// macros test it in an if and read the message when it is false. The text belongs to the object,
// so the pointer from message() lasts no longer than the result and can be invalidated by
// streaming more into it.
class AssertionResult {
  public:
    AssertionResult(const AssertionResult& other) = default;
    AssertionResult& operator=(const AssertionResult& other) = default;
    // Accepts whatever can be turned into a bool explicitly, such as a smart pointer or an
    // optional, so that EXPECT_TRUE(pointer) compiles. Types that convert to AssertionResult are
    // excluded, which sends an AssertionResult itself to the copy constructor and so keeps its
    // message.
    template <class T>
    requires(!std::is_convertible_v<T, AssertionResult> &&
             std::is_constructible_v<bool, const T&>) explicit AssertionResult(const T& success)
        : success_(static_cast<bool>(success)) {}
    explicit AssertionResult(bool success) : success_(success) {}

    explicit operator bool() const { return success_; }
    // The message survives the negation, which EXPECT_FALSE relies on. If a predicate returns
    // success with the text "4 is even", negating it yields a failed result that still says "4 is
    // even", and that result goes into the failure message.
    AssertionResult operator!() const {
        AssertionResult negated(!success_);
        negated.message_ = message_;
        return negated;
    }
    [[nodiscard]] const char* message() const { return message_.c_str(); }
    [[nodiscard]] const char* failure_message() const { return message(); }

    // Each value is formatted by a fresh Message and then appended, so a manipulator streamed in
    // one step does not affect the next: after << std::hex, the value 16 is still added as 16.
    template <class T>
    AssertionResult& operator<<(const T& value) {
        message_ += (Message() << value).GetString();
        return *this;
    }
    AssertionResult& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        message_ += (Message() << manipulator).GetString();
        return *this;
    }

  private:
    bool success_;
    std::string message_;
};

// Starting points for a predicate's return value; text can be streamed straight on, as in return
// AssertionFailure() << "got " << n, because operator<< gives back an AssertionResult.
AssertionResult AssertionSuccess();
AssertionResult AssertionFailure();
AssertionResult AssertionFailure(const Message& message);

// One recorded event of a test: a success, a failure of either kind, or a skip. The message is
// owned, but the file name is a bare pointer, so it must outlive the part; a __FILE__ literal
// does.
class TestPartResult {
  public:
    enum Type { kSuccess, kNonFatalFailure, kFatalFailure, kSkip };

    TestPartResult(Type type, const char* file, int line, std::string message)
        : type_(type), file_(file), line_(line), message_(std::move(message)) {}

    [[nodiscard]] Type type() const { return type_; }
    [[nodiscard]] const char* file_name() const { return file_; }
    [[nodiscard]] int line_number() const { return line_; }
    [[nodiscard]] const char* summary() const { return message_.c_str(); }
    [[nodiscard]] const char* message() const { return message_.c_str(); }
    [[nodiscard]] bool passed() const { return type_ == kSuccess; }
    [[nodiscard]] bool skipped() const { return type_ == kSkip; }
    // Both kinds of failure count. A skip is neither passed() nor failed(), so code that sorts
    // parts has three outcomes to handle and cannot take the opposite of one for the other.
    [[nodiscard]] bool failed() const {
        return type_ == kNonFatalFailure || type_ == kFatalFailure;
    }
    [[nodiscard]] bool nonfatally_failed() const { return type_ == kNonFatalFailure; }
    [[nodiscard]] bool fatally_failed() const { return type_ == kFatalFailure; }

  private:
    Type type_;
    const char* file_;
    int line_;
    std::string message_;
};

std::ostream& operator<<(std::ostream& os, const TestPartResult& result);

// The parts a ScopedFakeTestPartResultReporter (gtest-spi.h) caught, in
// order.
class TestPartResultArray {
  public:
    TestPartResultArray() = default;
    TestPartResultArray(const TestPartResultArray&) = delete;
    TestPartResultArray& operator=(const TestPartResultArray&) = delete;
    // Stores a copy, so the caught part remains readable after the reporter that delivered it and
    // the failing statement are gone.
    void Append(const TestPartResult& result) { array_.push_back(result); }
    [[nodiscard]] const TestPartResult& GetTestPartResult(int index) const;
    [[nodiscard]] int size() const { return static_cast<int>(array_.size()); }

  private:
    std::vector<TestPartResult> array_;
};

// Where the parts of a test's result go while it is installed in place of
// the test's own result.
class TestPartResultReporterInterface {
  public:
    virtual ~TestPartResultReporterInterface() = default;
    virtual void ReportTestPartResult(const TestPartResult& result) = 0;
};

namespace internal {
// The reporter that takes the parts recorded on this thread, or on every
// thread; null (the default) records them in the running test's result.
// Each returns the one it replaces.
TestPartResultReporterInterface* SetThreadPartReporter(TestPartResultReporterInterface* reporter);
// The returned pointer is what makes nesting work: a scope keeps it and passes it back on leaving.
// Scopes must therefore end in the reverse order of their start, or a reporter that no longer
// exists would be put back.
TestPartResultReporterInterface* SetGlobalPartReporter(TestPartResultReporterInterface* reporter);
}  // namespace internal

class TestProperty {
  public:
    TestProperty(std::string key, std::string value)
        : key_(std::move(key)), value_(std::move(value)) {}
    [[nodiscard]] const char* key() const { return key_.c_str(); }
    [[nodiscard]] const char* value() const { return value_.c_str(); }

  private:
    std::string key_;
    std::string value_;
};

using TimeInMillis = std::int64_t;

// What one test did: its parts (failures, successes, a skip), as they
// happened, and whether the run found it failed in ways no part records (a
// crash, a time limit).
class TestResult {
  public:
    // A skipped test has not passed, even though it has not failed either. Totals must therefore
    // count passed, skipped and failed tests separately.
    [[nodiscard]] bool Passed() const { return !Skipped() && !Failed(); }
    [[nodiscard]] bool Skipped() const;
    [[nodiscard]] bool Failed() const;
    [[nodiscard]] bool HasFatalFailure() const;
    [[nodiscard]] bool HasNonfatalFailure() const;
    [[nodiscard]] int total_part_count() const { return static_cast<int>(parts_.size()); }
    // The index is checked by at(), which throws std::out_of_range when it does not fit. A
    // negative index becomes a very large unsigned number in the cast and is refused in the same
    // way.
    [[nodiscard]] const TestPartResult& GetTestPartResult(int i) const {
        return parts_.at(static_cast<std::size_t>(i));
    }
    [[nodiscard]] int test_property_count() const { return static_cast<int>(properties_.size()); }
    [[nodiscard]] const TestProperty& GetTestProperty(int i) const {
        return properties_.at(static_cast<std::size_t>(i));
    }
    [[nodiscard]] TimeInMillis elapsed_time() const { return elapsed_; }
    [[nodiscard]] TimeInMillis start_timestamp() const { return start_; }

  private:
    friend class TestInfo;
    friend struct TestInfoAccess;
    std::vector<TestPartResult> parts_;
    std::vector<TestProperty> properties_;
    bool failed_in_run_ = false;
    TimeInMillis elapsed_ = 0;
    TimeInMillis start_ = 0;
};

// ---------------------------------------------------------------------------
// Tests, suites and the unit of all tests.

namespace internal {
using SetUpTearDownFn = void (*)();
using TestFactory = std::function<Test*()>;
// Only named here, which lets other declarations refer to the type without its contents.
struct TestInfoState;
}  // namespace internal

// The descriptor of one registered test: its names, its place in the source, the suite's hooks,
// the factory that builds the fixture, and the result. The constructor is private, so tests come
// into being through the befriended TestInfoAccess and not in a suite's own code. The name strings
// are owned, so the pointers returned for them are valid as long as the TestInfo is.
class TestInfo {
  public:
    [[nodiscard]] const char* test_suite_name() const { return suite_.c_str(); }
    [[nodiscard]] const char* test_case_name() const { return suite_.c_str(); }
    [[nodiscard]] const char* name() const { return name_.c_str(); }
    // Empty text stands for having no type parameter and is reported as null, so callers must test
    // the pointer before they print it. The value parameter follows the same rule.
    [[nodiscard]] const char* type_param() const {
        return type_param_.empty() ? nullptr : type_param_.c_str();
    }
    [[nodiscard]] const char* value_param() const {
        return value_param_.empty() ? nullptr : value_param_.c_str();
    }
    [[nodiscard]] const char* file() const { return file_; }
    [[nodiscard]] int line() const { return line_; }
    [[nodiscard]] bool should_run() const { return should_run_; }
    [[nodiscard]] bool is_reportable() const { return true; }
    [[nodiscard]] const TestResult* result() const { return &result_; }

  private:
    friend struct TestInfoAccess;
    TestInfo() = default;
    std::string suite_;
    std::string name_;
    std::string full_name_;  // Suite.Name, the runner's name of the test
    std::string type_param_;
    std::string value_param_;
    // A bare pointer, unlike the strings around it. The declaration macros pass __FILE__, which
    // lasts for the whole program; text handed to RegisterTest has to last just as long if this
    // pointer is to refer to it.
    const char* file_ = "";
    std::string source_file_;  // relative to the project's root
    int line_ = 0;
    bool disabled_ = false;
    bool should_run_ = true;
    // The suite's hooks are kept with each test as plain function pointers without a context,
    // which is why they come from static functions or from lambdas without captures.
    internal::SetUpTearDownFn set_up_suite_ = nullptr;
    internal::SetUpTearDownFn tear_down_suite_ = nullptr;
    internal::TestFactory factory_;
    TestSuite* suite_ptr_ = nullptr;
    TestResult result_;
};

// Groups tests under one name and derives its counts from them. It holds pointers to the TestInfo
// objects, whose addresses must stay the same while the suite refers to them.
class TestSuite {
  public:
    [[nodiscard]] const char* name() const { return name_.c_str(); }
    [[nodiscard]] const char* type_param() const {
        return type_param_.empty() ? nullptr : type_param_.c_str();
    }
    [[nodiscard]] bool should_run() const;
    [[nodiscard]] int total_test_count() const { return static_cast<int>(tests_.size()); }
    [[nodiscard]] int test_to_run_count() const;
    [[nodiscard]] int successful_test_count() const;
    [[nodiscard]] int skipped_test_count() const;
    [[nodiscard]] int failed_test_count() const;
    [[nodiscard]] int disabled_test_count() const;
    [[nodiscard]] int reportable_test_count() const { return total_test_count(); }
    // Rests on the failure count alone, so a suite whose tests were all skipped, or one with no
    // tests, counts as passed.
    [[nodiscard]] bool Passed() const { return !Failed(); }
    [[nodiscard]] bool Failed() const { return failed_test_count() > 0; }
    [[nodiscard]] TimeInMillis elapsed_time() const;
    // An index out of range, negative ones included, gives null. The sign is tested first because
    // the cast to an unsigned type would otherwise turn -1 into a large number.
    [[nodiscard]] const TestInfo* GetTestInfo(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < tests_.size()
                   ? tests_[static_cast<std::size_t>(i)]
                   : nullptr;
    }
    [[nodiscard]] const TestResult& ad_hoc_test_result() const { return ad_hoc_; }

  private:
    friend struct TestInfoAccess;
    std::string name_;
    std::string type_param_;
    std::vector<TestInfo*> tests_;
    TestResult ad_hoc_;
};

using TestCase = TestSuite;

// The base of every fixture. The constructor and SetUp, TearDown and TestBody are not for suites
// to call from outside: Run is private and open to TestInfoAccess. The declaration macros supply
// TestBody from the braces the user writes after them.
class Test {
  public:
    virtual ~Test();

    // These are static and so cannot be virtual: a fixture hides them by declaring its own under
    // either the newer or the older name. HooksOf and gtest_suite_hooks_ work out which to call,
    // and the empty bodies here make the name a fixture leaves out harmless to call.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    static void SetUpTestCase() {}
    static void TearDownTestCase() {}

    static bool HasFatalFailure();
    static bool HasNonfatalFailure();
    static bool HasFailure() { return HasFatalFailure() || HasNonfatalFailure(); }
    static bool IsSkipped();
    static void RecordProperty(const std::string& key, const std::string& value);
    // Numbers are turned into decimal text and stored through the string overload, so a property
    // has one form whichever overload recorded it.
    static void RecordProperty(const std::string& key, std::int64_t value) {
        RecordProperty(key, std::to_string(value));
    }

  protected:
    Test();
    virtual void SetUp();
    virtual void TearDown();

  private:
    friend struct TestInfoAccess;
    virtual void TestBody() = 0;
    void Run();
    // A fixture declaring `Setup` (a common misspelling) does not compile.
    struct Setup_should_be_spelled_SetUp {};
    virtual Setup_should_be_spelled_SetUp* Setup() { return nullptr; }
};

// Set up once before the first test and torn down after the last.
class Environment {
  public:
    virtual ~Environment() = default;
    virtual void SetUp() {}
    virtual void TearDown() {}

  private:
    struct Setup_should_be_spelled_SetUp {};
    virtual Setup_should_be_spelled_SetUp* Setup() { return nullptr; }
};

// Takes ownership of `env`; returns it.
Environment* AddGlobalTestEnvironment(Environment* env);

// Callbacks around the run, its environments, suites and tests. The pure ones must be implemented
// by every direct subclass; the rest have empty bodies. TestCase is an alias of TestSuite, so each
// suite event has two callbacks of equal meaning, and a listener that overrides both must expect
// to do its work twice if both are called.
class TestEventListener {
  public:
    virtual ~TestEventListener() = default;
    virtual void OnTestProgramStart(const UnitTest& unit_test) = 0;
    virtual void OnTestIterationStart(const UnitTest& unit_test, int iteration) = 0;
    virtual void OnEnvironmentsSetUpStart(const UnitTest& unit_test) = 0;
    virtual void OnEnvironmentsSetUpEnd(const UnitTest& unit_test) = 0;
    virtual void OnTestSuiteStart(const TestSuite& /*test_suite*/) {}
    virtual void OnTestCaseStart(const TestCase& /*test_case*/) {}
    virtual void OnTestStart(const TestInfo& test_info) = 0;
    virtual void OnTestDisabled(const TestInfo& /*test_info*/) {}
    virtual void OnTestPartResult(const TestPartResult& test_part_result) = 0;
    virtual void OnTestEnd(const TestInfo& test_info) = 0;
    virtual void OnTestSuiteEnd(const TestSuite& /*test_suite*/) {}
    virtual void OnTestCaseEnd(const TestCase& /*test_case*/) {}
    virtual void OnEnvironmentsTearDownStart(const UnitTest& unit_test) = 0;
    virtual void OnEnvironmentsTearDownEnd(const UnitTest& unit_test) = 0;
    virtual void OnTestIterationEnd(const UnitTest& unit_test, int iteration) = 0;
    virtual void OnTestProgramEnd(const UnitTest& unit_test) = 0;
};

// Supplies the remaining pure callbacks with empty bodies, so a listener can derive from it and
// override just what it needs. The suite, case and disabled events are missing here because the
// base class already gives them bodies.
class EmptyTestEventListener : public TestEventListener {
  public:
    void OnTestProgramStart(const UnitTest&) override {}
    void OnTestIterationStart(const UnitTest&, int) override {}
    void OnEnvironmentsSetUpStart(const UnitTest&) override {}
    void OnEnvironmentsSetUpEnd(const UnitTest&) override {}
    void OnTestStart(const TestInfo&) override {}
    void OnTestPartResult(const TestPartResult&) override {}
    void OnTestEnd(const TestInfo&) override {}
    void OnEnvironmentsTearDownStart(const UnitTest&) override {}
    void OnEnvironmentsTearDownEnd(const UnitTest&) override {}
    void OnTestIterationEnd(const UnitTest&, int) override {}
    void OnTestProgramEnd(const UnitTest&) override {}
};

// The listeners of the run, in order. The runner's reports take the place
// of GoogleTest's printers: the default printer is a listener that prints
// nothing, there to be released.
class TestEventListeners {
  public:
    TestEventListeners();
    ~TestEventListeners();
    TestEventListeners(const TestEventListeners&) = delete;
    TestEventListeners& operator=(const TestEventListeners&) = delete;

    // Takes ownership.
    void Append(TestEventListener* listener);
    // Gives ownership back; null when `listener` is not in the list.
    TestEventListener* Release(TestEventListener* listener);
    // The list and this pointer are separate members. Suites usually pass the result to Release to
    // silence the default output and then own the listener they get back.
    [[nodiscard]] TestEventListener* default_result_printer() const { return printer_; }
    // There is no such listener here, so the answer is null and callers must allow for that before
    // they use it.
    [[nodiscard]] TestEventListener* default_xml_generator() const { return nullptr; }

  private:
    friend struct TestInfoAccess;
    std::vector<TestEventListener*> listeners_;
    TestEventListener* printer_;
};

// The view of the whole program: its suites, totals, listeners and the test that is current. The
// private constructor leaves GetInstance as the way in, and the run starts with Run. The names
// that speak of cases forward to those that speak of suites, so the two agree.
class UnitTest {
  public:
    static UnitTest* GetInstance();

    int Run();

    [[nodiscard]] const TestSuite* current_test_suite() const;
    [[nodiscard]] const TestInfo* current_test_info() const;
    [[nodiscard]] int random_seed() const;
    [[nodiscard]] TestEventListeners& listeners();
    [[nodiscard]] int total_test_suite_count() const;
    [[nodiscard]] int test_suite_to_run_count() const;
    [[nodiscard]] int successful_test_suite_count() const;
    [[nodiscard]] int failed_test_suite_count() const;
    [[nodiscard]] int total_test_case_count() const { return total_test_suite_count(); }
    [[nodiscard]] const TestSuite* GetTestSuite(int i) const;
    [[nodiscard]] const TestCase* GetTestCase(int i) const { return GetTestSuite(i); }
    [[nodiscard]] int successful_test_count() const;
    [[nodiscard]] int skipped_test_count() const;
    [[nodiscard]] int failed_test_count() const;
    [[nodiscard]] int disabled_test_count() const;
    [[nodiscard]] int reportable_test_count() const { return total_test_count(); }
    [[nodiscard]] int total_test_count() const;
    [[nodiscard]] int test_to_run_count() const;
    [[nodiscard]] TimeInMillis start_timestamp() const;
    [[nodiscard]] TimeInMillis elapsed_time() const;
    [[nodiscard]] bool Passed() const { return !Failed(); }
    [[nodiscard]] bool Failed() const;
    [[nodiscard]] const TestResult& ad_hoc_test_result() const;

  private:
    UnitTest() = default;
};

// Reads GoogleTest's flags (--gtest_*) and the runner's options from the
// command line and removes them from it; the rest stays for main.
void InitGoogleTest(int* argc, char** argv);
// For programs that have no command line at hand. With no arguments to read, flags can still be
// given by assigning the FLAGS_gtest_ variables before the run starts.
void InitGoogleTest();

// ---------------------------------------------------------------------------
// Flags: GTEST_FLAG_GET/SET and the FLAGS_gtest_ variables read when the run
// starts.

inline std::string FLAGS_gtest_filter = "*";
// As inline variables these exist once in the program, however many files include the header, so a
// value set in main is the one seen by the code that starts the run. They are plain variables
// without locking, so set them before any thread reads them.
inline bool FLAGS_gtest_also_run_disabled_tests = false;
inline bool FLAGS_gtest_list_tests = false;
inline std::string FLAGS_gtest_output;
inline int FLAGS_gtest_repeat = 1;
inline bool FLAGS_gtest_shuffle = false;
inline int FLAGS_gtest_random_seed = 0;
inline bool FLAGS_gtest_brief = false;
inline bool FLAGS_gtest_fail_fast = false;
inline std::string FLAGS_gtest_color = "auto";
inline bool FLAGS_gtest_print_time = true;
inline bool FLAGS_gtest_catch_exceptions = true;
inline bool FLAGS_gtest_break_on_failure = false;
inline bool FLAGS_gtest_throw_on_failure = false;
inline std::string FLAGS_gtest_death_test_style = "fast";
inline bool FLAGS_gtest_death_test_use_fork = true;
inline int FLAGS_gtest_stack_trace_depth = 100;
inline bool FLAGS_gtest_install_failure_signal_handler = false;
inline bool FLAGS_gtest_recreate_environments_when_repeating = false;
inline bool FLAGS_gtest_print_utf8 = true;
inline bool FLAGS_gtest_show_internal_stack_frames = false;
inline std::string FLAGS_gtest_stream_result_to;
inline std::string FLAGS_gtest_flagfile;
inline std::string FLAGS_gtest_internal_run_death_test;

// Unqualified, as GoogleTest's: suites write ::testing::GTEST_FLAG(filter).
#define GTEST_FLAG(name) FLAGS_gtest_##name
// Qualified, unlike GTEST_FLAG, so it works from any namespace: GTEST_FLAG_GET(repeat) becomes
// ::testing::FLAGS_gtest_repeat. It names the variable itself and not a copy.
#define GTEST_FLAG_GET(name) ::testing::FLAGS_gtest_##name
// The cast to void makes it a statement without a value, so it cannot be used by accident as a
// condition or as part of a larger expression.
#define GTEST_FLAG_SET(name, value) (void)(::testing::FLAGS_gtest_##name = value)

// The directory for a test's temporary files, ending in a separator:
// TEST_TMPDIR, else TMPDIR, else /tmp/ (TEMP, else \temp\, on Windows).
std::string TempDir();
// The directory of the test's data files, ending in a separator:
// TEST_SRCDIR when set, else the directory of the executable.
std::string SrcDir();

namespace internal {
// The command line as main passed it to InitGoogleTest, flags included.
std::vector<std::string> GetArgvs();

// True and false, in a way the compiler does not see through: for macros
// whose statements must not be reported unreachable, or left out.
bool AlwaysTrue();
// Defined through AlwaysTrue, whose body is not visible here, so a branch on it is not folded away
// in the including file.
inline bool AlwaysFalse() {
    return !AlwaysTrue();
}
}  // namespace internal

// ---------------------------------------------------------------------------
// Scoped traces: a line added to every failure in the scope.

namespace internal {
// `file` as the reports name a failure's file: relative to the project's
// `root`, with the platform's separators.
std::string FileAsShown(const char* file, const char* root);
}  // namespace internal

// Adds a line of context to failures for as long as the object lives; the Context member does the
// work, so the object must be a named local. A temporary would be gone at the end of its own
// statement. Copying is ruled out, which ties one line of context to one scope.
class ScopedTrace {
  public:
    template <class T>
    ScopedTrace(const char* file, int line, const T& message)
        : context_(internal::FileAsShown(file, TEST_RUNNER_SOURCE_ROOT) + ":" +
                   std::to_string(line) + ": " + (Message() << message).GetString()) {}
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

  private:
    test_runner::Context context_;
};

// ---------------------------------------------------------------------------
// The internals the macros expand to.

namespace internal {

// Records a part of the running test's result at `file`:`line` (`column`
// when known). A failure outside any test fails the run.
void ReportPart(TestPartResult::Type type, const char* file, int line, int column,
                std::string message);

// Ends the macro's statement: `= Message() << ...` adds the user's message.
class AssertHelper {
  public:
    // The position comes from a default argument, so macros that use this form need not pass one.
    // A null message becomes empty text, because a std::string must not be built from a null
    // pointer.
    AssertHelper(TestPartResult::Type type, const char* message,
                 test_runner::CallSite site = test_runner::CallSite::current())
        : type_(type), message_(message != nullptr ? message : ""), site_(site) {}
    // For checks that name a position of their own, such as ADD_FAILURE_AT. Here site_ stays
    // empty, and that is how the two forms can be told apart when the part is reported.
    AssertHelper(TestPartResult::Type type, const char* file, int line, const char* message)
        : type_(type), message_(message != nullptr ? message : ""), file_(file), line_(line) {}
    // Assignment binds more weakly than <<, so in helper = Message() << a << b the whole message
    // is collected before this runs. The void result lets a fatal macro write return in front of
    // the statement, and for the same reason fatal checks compile only in functions that return
    // void.
    void operator=(const Message& message) const;

  private:
    TestPartResult::Type type_;
    std::string message_;
    std::optional<test_runner::CallSite> site_;
    const char* file_ = "";
    int line_ = 0;
};

std::string FormatForComparisonFailureMessage(const std::string& value);

// Takes the operands as finished text, so the comparison templates keep just the test itself and
// the wording of the failure is compiled once. The last argument tells a comparison that ignores
// case from an exact one.
AssertionResult EqFailure(const char* lhs_expression, const char* rhs_expression,
                          const std::string& lhs_value, const std::string& rhs_value,
                          bool ignoring_case);

// Given the words for the actual and the expected outcome, because the macros negate the condition
// for EXPECT_FALSE and the result alone no longer tells which outcome was wanted.
std::string GetBoolAssertionFailureMessage(const AssertionResult& result,
                                           const char* expression_text, const char* actual,
                                           const char* expected);

template <class T>
concept NullLiteral = std::is_same_v<std::remove_cvref_t<T>, std::nullptr_t>;

// The comparison behind EXPECT_EQ and ASSERT_EQ. It is a struct and not a function so that both
// overloads travel under one name, EqHelper::Compare, which the macro can paste in front of its
// arguments and leave the choice to overload resolution.
struct EqHelper {
    // An integer compared with a pointer can only be a null-pointer literal
    // (0, NULL) that lost its meaning on the way in: the overload below
    // takes it as the null pointer it was written as.
    template <class L, class R>
    requires(!(std::is_integral_v<L> && std::is_pointer_v<R>)) static AssertionResult
        Compare(const char* lhs_expression, const char* rhs_expression, const L& lhs,
                const R& rhs) {
        // Uses the operands' own operator==, and prints them only after it has said no. Pointers
        // are therefore compared by address, C strings included; text needs EXPECT_STREQ.
        if (lhs == rhs) {
            return AssertionSuccess();
        }
        return EqFailure(lhs_expression, rhs_expression, PrintToString(lhs), PrintToString(rhs),
                         false);
    }
    template <class T>
    static AssertionResult Compare(const char* lhs_expression, const char* rhs_expression,
                                   std::nullptr_t /*lhs*/, T* rhs) {
        // Giving the null pointer the type of the other operand sends the call to the general
        // overload, as the first operand is now a T* and no longer std::nullptr_t. That also makes
        // both sides print as pointers of one type.
        return Compare(lhs_expression, rhs_expression, static_cast<T*>(nullptr), rhs);
    }
};

AssertionResult CmpHelperOpFailure(const char* expr1, const char* expr2, const std::string& val1,
                                   const std::string& val2, const char* op);

// Generates one comparison template for each operator. The operator is used as written, so a type
// needs only the one its check names, and the same token is turned into text for the message.
// EXPECT_LT(3, 2) evaluates 3 < 2, finds it false, and passes "3", "2" and "<" on.
#define GTEST_IMPL_CMP_HELPER_(op_name, op)                                                     \
    template <class T1, class T2>                                                               \
    AssertionResult CmpHelper##op_name(const char* expr1, const char* expr2, const T1& val1,    \
                                       const T2& val2) {                                        \
        if (val1 op val2) {                                                                     \
            return AssertionSuccess();                                                          \
        }                                                                                       \
        return CmpHelperOpFailure(expr1, expr2, PrintToString(val1), PrintToString(val2), #op); \
    }

GTEST_IMPL_CMP_HELPER_(NE, !=)
GTEST_IMPL_CMP_HELPER_(LE, <=)
GTEST_IMPL_CMP_HELPER_(LT, <)
GTEST_IMPL_CMP_HELPER_(GE, >=)
GTEST_IMPL_CMP_HELPER_(GT, >)

#undef GTEST_IMPL_CMP_HELPER_

AssertionResult CmpHelperSTREQ(const char* s1_expression, const char* s2_expression, const char* s1,
                               const char* s2);
// The C string checks come in narrow and wide overloads under the same names. The macros pass the
// arguments through unchanged, so their type picks the overload, and one narrow and one wide
// argument match neither.
AssertionResult CmpHelperSTRCASEEQ(const char* s1_expression, const char* s2_expression,
                                   const char* s1, const char* s2);
AssertionResult CmpHelperSTRNE(const char* s1_expression, const char* s2_expression, const char* s1,
                               const char* s2);
AssertionResult CmpHelperSTRCASENE(const char* s1_expression, const char* s2_expression,
                                   const char* s1, const char* s2);
AssertionResult CmpHelperSTREQ(const char* s1_expression, const char* s2_expression,
                               const wchar_t* s1, const wchar_t* s2);
AssertionResult CmpHelperSTRCASEEQ(const char* s1_expression, const char* s2_expression,
                                   const wchar_t* s1, const wchar_t* s2);
AssertionResult CmpHelperSTRNE(const char* s1_expression, const char* s2_expression,
                               const wchar_t* s1, const wchar_t* s2);
AssertionResult CmpHelperSTRCASENE(const char* s1_expression, const char* s2_expression,
                                   const wchar_t* s1, const wchar_t* s2);

// Within 4 units in the last place, as GoogleTest's FLOAT_EQ and DOUBLE_EQ.
template <class F>
bool AlmostEquals(F lhs, F rhs) {
    // NaN differs from everything, itself included, so the answer is settled here. It must not
    // reach the loop, where nextafter would return NaN again.
    if (std::isnan(lhs) || std::isnan(rhs)) {
        return false;
    }
    // Walks from lhs towards rhs one representable value at a time, for four steps at most. If rhs
    // lies three values above 1.0, the third step reaches it and the loop stops with success; if
    // it lies five above, the walk ends one short. Positive and negative zero are equal before the
    // first step. The largest finite value and infinity are neighbours, so they also count as
    // almost equal.
    F step = lhs;
    for (int i = 0; i < 4 && step != rhs; ++i) {
        step = std::nextafter(step, rhs);
    }
    return step == rhs;
}

template <class F>
std::string PrintFloating(F value) {
    std::ostringstream out;
    // Gives 8 significant digits for float and 17 for double where the types are IEEE, in place of
    // the stream's usual 6. At 6 digits, two values that fail the comparison could easily print as
    // the same number.
    out.precision(std::numeric_limits<F>::digits10 + 2);
    out << value;
    return std::move(out).str();
}

// The macros name F explicitly, so operands are converted to that type before they are compared:
// under EXPECT_FLOAT_EQ a double is first rounded to float. Both sides are printed with
// PrintFloating and not with the general printer, for the extra digits.
template <class F>
AssertionResult CmpHelperFloatingPointEQ(const char* lhs_expression, const char* rhs_expression,
                                         F lhs, F rhs) {
    if (AlmostEquals(lhs, rhs)) {
        return AssertionSuccess();
    }
    return EqFailure(lhs_expression, rhs_expression, PrintFloating(lhs), PrintFloating(rhs), false);
}

AssertionResult DoubleNearPredFormat(const char* expr1, const char* expr2,
                                     const char* abs_error_expr, double val1, double val2,
                                     double abs_error);

// A type's name as typeid gives it, demangled and without the standard
// library's inline namespace (std::__cxx11::string reads std::string), so
// that listings and messages name types as GoogleTest does.
std::string TypeNameOf(const std::type_info& type);

#if defined(__cpp_rtti) || defined(__GXX_RTTI) || defined(_CPPRTTI)
// Set from the compiler's own macros for each file. It decides whether typeid may be used below,
// since that does not compile for these purposes when type information is switched off.
#define GTEST_LAYER_HAS_RTTI_ 1
#else
#define GTEST_LAYER_HAS_RTTI_ 0
#endif

// The platform and language macros suites test with #if.
#if defined(_WIN32)
#define GTEST_OS_WINDOWS 1
#define GTEST_OS_WINDOWS_DESKTOP 1
#if defined(__MINGW32__)
#define GTEST_OS_WINDOWS_MINGW 1
#endif
#elif defined(__linux__)
#define GTEST_OS_LINUX 1
#elif defined(__APPLE__)
#define GTEST_OS_MAC 1
#endif
#ifndef GTEST_HAS_RTTI
// Defined only when the build has not already set it, so a value given on the command line wins.
// GTEST_HAS_EXCEPTIONS is guarded in the same way.
#define GTEST_HAS_RTTI GTEST_LAYER_HAS_RTTI_
#endif
#ifndef GTEST_HAS_EXCEPTIONS
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define GTEST_HAS_EXCEPTIONS 1
#else
#define GTEST_HAS_EXCEPTIONS 0
#endif
#endif
// Fixed at 1 because these facilities are always part of the layer; suites test them with #if
// around whole groups of tests, which would silently disappear without the definitions.
#define GTEST_HAS_STD_WSTRING 1
#define GTEST_HAS_PARAM_TEST 1
#define GTEST_HAS_TYPED_TEST 1
#define GTEST_HAS_TYPED_TEST_P 1
#define GTEST_LANG_CXX11 1

// The throw checks, only where the file has exceptions: clang rejects a try
// block under -fno-exceptions even in a template nobody uses, and
// EXPECT_THROW there fails where it is written, as GoogleTest's does.
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
// The dynamic type of a thrown exception, for the throw checks' messages.
inline std::string ThrownTypeName([[maybe_unused]] const std::exception& error) {
#if GTEST_LAYER_HAS_RTTI_
    // Applied to a reference to a polymorphic class, typeid gives the type that was actually
    // thrown: a std::out_of_range caught as std::exception is still named as out_of_range.
    return TypeNameOf(typeid(error));
#else
    return "an std::exception-derived error";
#endif
}

// The failure message of a throw check, empty when it passed.
template <class E, class F>
std::string CheckThrow(F&& statement, const char* statement_text, const char* type_text) {
    const std::string expected = std::string("Expected: ") + statement_text +
                                 " throws an exception of type " + type_text + ".\n  Actual: ";
    // The order of the handlers matters. The expected type must be tried first, because it may
    // itself derive from std::exception and would otherwise be caught as a wrong type. Being
    // caught by reference, classes derived from E pass as well. The last handler takes objects
    // such as a thrown int, which have no description to show.
    try {
        statement();
    } catch (const E&) {
        return {};
    } catch (const std::exception& other) {
        return expected + "it throws " + ThrownTypeName(other) + " with description \"" +
               other.what() + "\".";
    } catch (...) {
        return expected + "it throws a different type.";
    }
    return expected + "it throws nothing.";
}

// Anything thrown counts, whether or not it derives from std::exception, so there is nothing to
// say about its type and the message covers only the case where the statement finishes normally.
template <class F>
std::string CheckAnyThrow(F&& statement, const char* statement_text) {
    try {
        statement();
    } catch (...) {
        return {};
    }
    return std::string("Expected: ") + statement_text +
           " throws an exception.\n  Actual: it doesn't.";
}

// The reverse of CheckAnyThrow: the normal way out is the empty string at the end. An exception
// derived from std::exception is described by type and what(); anything else can only be reported
// as thrown.
template <class F>
std::string CheckNoThrow(F&& statement, const char* statement_text) {
    const std::string expected =
        std::string("Expected: ") + statement_text + " doesn't throw an exception.\n  Actual: ";
    try {
        statement();
    } catch (const std::exception& error) {
        return expected + "it throws " + ThrownTypeName(error) + " with description \"" +
               error.what() + "\".";
    } catch (...) {
        return expected + "it throws.";
    }
    return {};
}
#endif

// "pred(a, b) evaluates to false, where\na evaluates to 1\nb evaluates to 2".
std::string PredFailureMessage(const char* pred_text, std::initializer_list<const char*> exprs,
                               std::initializer_list<std::string> values);

// Calls the predicate on the values and puts the message together only when it gives false. The
// expressions and values arrive in the same order, which is how each value is paired with its
// text. The values are printed after the call, so every one of them needs to be printable in some
// form by PrintToString.
template <class Pred, class... Values>
AssertionResult CheckPred(const char* pred_text, std::initializer_list<const char*> exprs,
                          const Pred& pred, const Values&... values) {
    if (pred(values...)) {
        return AssertionSuccess();
    }
    return AssertionFailure() << PredFailureMessage(pred_text, exprs, {PrintToString(values)...});
}

// Death checks. `matches` is a POSIX extended regular expression, as
// GoogleTest reads it on Linux; the status is the system's wait status.
std::string CheckDeath(test_runner::ChildEnding ending, const char* statement_text,
                       const std::string& regex, const std::function<bool(int)>* predicate);

// Runs the statement through run_in_child and leaves the judgement of how it ended to CheckDeath.
// The predicate is a pointer so that it can be absent: EXPECT_DEATH passes null and EXPECT_EXIT
// the address of its own.
template <class F>
std::string CheckDeathOf(F&& statement, const char* statement_text, const std::string& regex,
                         const std::function<bool(int)>* predicate) {
    return CheckDeath(test_runner::run_in_child(std::forward<F>(statement)), statement_text, regex,
                      predicate);
}

// A skip of the running test; the test ends as ignored after its body.
void MarkSkipped(std::string message);

// Registration.
struct SuiteHooks {
    // Null by default, meaning no hook. Both are plain function pointers, so only static functions
    // and lambdas without captures can be stored.
    SetUpTearDownFn set_up = nullptr;
    SetUpTearDownFn tear_down = nullptr;
};

// Where all forms of test end up: TEST and TEST_F call it from a static initialiser, typed tests
// from their fold expressions, parameterised ones from Register, and RegisterTest at run time. The
// factory is stored and not called here, so fixtures are not built during registration.
TestInfo* MakeAndRegisterTestInfo(std::string suite, std::string name, std::string type_param,
                                  std::string value_param, const char* file, int line,
                                  const char* source_root, SuiteHooks hooks, TestFactory factory);

// The suite's set-up and tear-down, whichever spelling the fixture defines.
template <class Fixture>
SuiteHooks HooksOf() {
    // Taken by classes that GTEST_TEST_ generates, since that macro gives them gtest_suite_hooks_.
    // Classes from TEST_P, the typed forms and RegisterTest normally lack it and use the branch
    // below.
    if constexpr (requires { Fixture::gtest_suite_hooks_(); }) {
        // The test's own class reaches the fixture's protected members.
        return Fixture::gtest_suite_hooks_();
    } else {
        SuiteHooks hooks;
        // A fixture that declares no SetUpTestSuite inherits the one in Test, so the two addresses
        // are equal and the older name is used instead. If neither is declared, that is Test's
        // empty function, which does nothing. The functions are named from outside the class here,
        // so a fixture that comes this way must declare them public.
        if constexpr (&Fixture::SetUpTestSuite != &Test::SetUpTestSuite) {
            hooks.set_up = &Fixture::SetUpTestSuite;
        } else {
            hooks.set_up = &Fixture::SetUpTestCase;
        }
        if constexpr (&Fixture::TearDownTestSuite != &Test::TearDownTestSuite) {
            hooks.tear_down = &Fixture::TearDownTestSuite;
        } else {
            hooks.tear_down = &Fixture::TearDownTestCase;
        }
        return hooks;
    }
}

// Work to do once every translation unit has registered: parameterised
// tests, whose patterns and instantiations may come in any order.
void AddDeferredRegistration(std::function<void()> registration);

// A type's name; without RTTI, as the compiler spells it.
template <class T>
std::string GetTypeName() {
#if GTEST_LAYER_HAS_RTTI_
    return TypeNameOf(typeid(T));
#elif defined(__clang__) || defined(__GNUC__)
    // The compiler writes the template argument into the function's signature. From a signature
    // ending in [with T = int; ...] the search finds "T = ", skips its four characters and stops
    // at the semicolon, which leaves int; in the form [T = int] the closing bracket ends the name.
    const std::string_view signature = __PRETTY_FUNCTION__;
    const std::size_t start = signature.find("T = ");
    if (start != std::string_view::npos) {
        const std::size_t end = signature.find_first_of(";]", start);
        return std::string(signature.substr(start + 4, end - start - 4));
    }
#endif
    // The last resort when the signature has no such text or the compiler offers neither way of
    // naming a type. Every type then shares the one name in listings, but the tests remain
    // distinct through the number or name in their suite.
    return "T";
}

// The names of a comma-separated list as written: "A, B,C" -> {A, B, C}.
std::vector<std::string> SplitNames(const char* names);

std::string JoinName(const std::string& prefix, const char* name);

}  // namespace internal

// ---------------------------------------------------------------------------
// Parameterised tests.

template <class T>
class WithParamInterface {
  public:
    using ParamType = T;
    // Virtual so that a fixture derived from this class can be deleted through it. The parameter
    // itself is not a member: it is reached through static pointers, which is why GetParam is
    // static and can be called even from the fixture's constructor.
    virtual ~WithParamInterface() = default;
    static const ParamType& GetParam();

    // Set by the layer on the test's thread before the fixture is built.
    static inline thread_local const ParamType* current_param_ = nullptr;
    static inline const ParamType* last_param_ = nullptr;
};

// Returns a reference to the stored value, without a copy. One of the two pointers must have been
// set, which the factory made in ParameterizedSuite::Register does; outside a parameterised test
// there is nothing to refer to.
template <class T>
const T& WithParamInterface<T>::GetParam() {
    // A thread the test started has no parameter of its own: in the default
    // serial run, the last one set is the running test's.
    return current_param_ != nullptr ? *current_param_ : *last_param_;
}

// Joins the two bases that a parameterised fixture needs. A fixture that already derives from Test
// by another route can add WithParamInterface by itself instead.
template <class T>
class TestWithParam : public Test, public WithParamInterface<T> {};

// What a naming function receives: a copy of the parameter and its position within the
// instantiation, counted from 0. The position helps to keep names apart when two parameters would
// give the same text.
template <class T>
struct TestParamInfo {
    TestParamInfo(const T& a_param, std::size_t an_index) : param(a_param), index(an_index) {}
    T param;
    std::size_t index;
};

struct PrintToStringParamName {
    template <class T>
    std::string operator()(const TestParamInfo<T>& info) const {
        return PrintToString(info.param);
    }
};

namespace internal {

// A generator's values, made when the instantiation registers its tests.
template <class T>
class ParamGenerator {
  public:
    using value_type = T;
    // Holds a complete list and not a lazy sequence, so iterating twice gives the same values. The
    // special generators below convert to it once the fixture's parameter type is known.
    ParamGenerator() = default;
    explicit ParamGenerator(std::vector<T> values) : values_(std::move(values)) {}
    [[nodiscard]] typename std::vector<T>::const_iterator begin() const { return values_.begin(); }
    [[nodiscard]] typename std::vector<T>::const_iterator end() const { return values_.end(); }
    [[nodiscard]] const std::vector<T>& values() const { return values_; }

  private:
    std::vector<T> values_;
};

// Keeps the arguments of Values() with their own types, because the call cannot know what type the
// fixture wants. The conversion below happens where the instantiation returns its generator, and
// only there is T settled.
template <class... Vs>
class ValueArray {
  public:
    explicit ValueArray(Vs... values) : values_(std::move(values)...) {}
    // Casts each value to T in the order written. Values(1, 2.5) for a fixture over double becomes
    // the list 1.0, 2.5. The casts are explicit, so types with explicit constructors work, and
    // conversions that lose digits pass without a diagnosis.
    template <class T>
    operator ParamGenerator<T>() const {  // NOLINT: converts as GoogleTest's does
        return ParamGenerator<T>(std::apply(
            [](const auto&... v) { return std::vector<T>{static_cast<T>(v)...}; }, values_));
    }

  private:
    std::tuple<Vs...> values_;
};

// Holds the bounds until the parameter type is known. Start needs only operator< against End and
// addition with Step, so iterator-like or user-defined types can be used as well as numbers.
template <class Start, class End, class Step>
class RangeGenerator {
  public:
    RangeGenerator(Start start, End end, Step step) : start_(start), end_(end), step_(step) {}
    template <class T>
    operator ParamGenerator<T>() const {  // NOLINT
        std::vector<T> values;
        // The end is not included: Range(0, 10, 3) gives 0, 3, 6 and 9, since 12 is no longer
        // below 10. A start at or above the end gives no values and therefore no tests. The step
        // must bring the value closer to the end, as nothing else stops the loop. The cast is
        // there because adding small integer types yields an int.
        for (Start value = start_; value < end_; value = static_cast<Start>(value + step_)) {
            values.push_back(static_cast<T>(value));
        }
        return ParamGenerator<T>(std::move(values));
    }

  private:
    Start start_;
    End end_;
    Step step_;
};

// Owns a copy of the values, so the array or container that ValuesIn was given need not exist when
// the instantiation is registered. Each one is cast to the fixture's parameter type on conversion.
template <class Value>
class ValuesInGenerator {
  public:
    explicit ValuesInGenerator(std::vector<Value> values) : values_(std::move(values)) {}
    template <class T>
    operator ParamGenerator<T>() const {  // NOLINT
        std::vector<T> values;
        for (const Value& value : values_) {
            values.push_back(static_cast<T>(value));
        }
        return ParamGenerator<T>(std::move(values));
    }

  private:
    std::vector<Value> values_;
};

template <class... Generators>
class CartesianProductHolder {
  public:
    explicit CartesianProductHolder(const Generators&... generators) : generators_(generators...) {}
    template <class... Ts>
    operator ParamGenerator<std::tuple<Ts...>>() const {  // NOLINT
        static_assert(sizeof...(Ts) == sizeof...(Generators),
                      "Combine() needs one generator per element of the parameter tuple");
        // First each generator is converted to the element type of its place in the tuple, so that
        // Values(1) can serve an element of type long. The static_assert above ensures the two
        // packs expand side by side.
        const std::tuple<ParamGenerator<Ts>...> each = std::apply(
            [](const auto&... g) { return std::tuple<ParamGenerator<Ts>...>(g...); }, generators_);
        std::vector<std::tuple<Ts...>> values;
        Product<0>(each, std::tuple<>(), values);
        return ParamGenerator<std::tuple<Ts...>>(std::move(values));
    }

  private:
    template <std::size_t I, class Each, class Partial, class Out>
    static void Product(const Each& each, const Partial& partial, Out& out) {
        // Every place is filled, so partial is a complete combination. The branch must be chosen
        // at compile time, because std::get with this index would not compile.
        if constexpr (I == std::tuple_size_v<Each>) {
            out.push_back(partial);
        } else {
            for (const auto& value : std::get<I>(each)) {
                Product<I + 1>(each, std::tuple_cat(partial, std::make_tuple(value)), out);
            }
        }
    }
    std::tuple<Generators...> generators_;
};

std::string ValidParamNameOrEmpty(const std::string& name);
void ReportInvalidParamName(const std::string& suite, const std::string& name, const char* file,
                            int line);

// The TEST_P patterns and the instantiations of one fixture.
template <class Fixture>
class ParameterizedSuite {
  public:
    using ParamType = typename Fixture::ParamType;
    using Namer = std::function<std::string(const TestParamInfo<ParamType>&)>;

    // Remembers one TEST_P without creating a test yet, since the parameters may be declared later
    // or in another file. The result is always true and exists so that the call can initialise a
    // static constant, which is what makes it run at start-up.
    static bool AddPattern(const char* suite, const char* name, const char* file, int line,
                           const char* source_root, std::function<Fixture*()> make) {
        Instance().patterns_.push_back({suite, name, file, line, source_root, std::move(make)});
        Instance().Defer();
        return true;
    }
    // Remembers one INSTANTIATE_TEST_SUITE_P. The generator is kept as a function and first called
    // in Register, so a parameter list may use objects that are not yet constructed while this
    // call runs during static initialisation.
    static bool AddInstantiation(const char* prefix, const char* suite,
                                 std::function<ParamGenerator<ParamType>()> generate, Namer namer,
                                 const char* file, int line) {
        Instance().instantiations_.push_back(
            {prefix, suite, std::move(generate), std::move(namer), file, line});
        Instance().Defer();
        return true;
    }

  private:
    // One TEST_P as written. The pointers come from string literals in the macro, so nothing has
    // to be copied or released.
    struct Pattern {
        const char* suite;
        const char* name;
        const char* file;
        int line;
        const char* source_root;
        std::function<Fixture*()> make;
    };
    // One parameter list with its prefix. The namer may be an empty function, which stands for
    // naming the tests by position. File and line are those of the instantiation and are used when
    // one of its names is rejected.
    struct Instantiation {
        const char* prefix;
        const char* suite;
        std::function<ParamGenerator<ParamType>()> generate;
        Namer namer;
        const char* file;
        int line;
    };

    // One object for each fixture type, built on first use. That matters because the calls come
    // from static initialisers in several files, whose order is not fixed: a namespace-scope
    // object might be used before its construction.
    static ParameterizedSuite& Instance() {
        static ParameterizedSuite suite;
        return suite;
    }
    // Both Add functions call this, so whichever comes first queues the registration, and the flag
    // keeps later calls from queuing it again. A second entry would register every test twice.
    // Capturing this is sound because the object is a static of Instance.
    void Defer() {
        if (!deferred_) {
            deferred_ = true;
            AddDeferredRegistration([this] { Register(); });
        }
    }
    // Crosses every instantiation with every pattern. Two patterns and one list of three values
    // make six tests; a fixture with patterns but no instantiation makes none, as does an empty
    // list. It reads the two vectors as they are now, so anything added afterwards is not
    // registered.
    void Register() {
        for (const Instantiation& instantiation : instantiations_) {
            // Kept for the whole run: each test's parameter points into it.
            // A deque, because std::vector<bool> has no element to point at.
            const ParamGenerator<ParamType> generated = instantiation.generate();
            // The generated list is copied into storage of its own, and it is generated once for
            // each instantiation, so all patterns of that instantiation share the same parameter
            // objects.
            auto values =
                std::make_shared<std::deque<ParamType>>(generated.begin(), generated.end());
            // The factories below capture only a bare pointer into the deque. This entry is what
            // keeps the values alive after the loop moves on; without it those pointers would
            // dangle by the time the tests run.
            kept_.push_back(values);
            const std::string suite = JoinName(instantiation.prefix, instantiation.suite);
            for (const Pattern& pattern : patterns_) {
                for (std::size_t i = 0; i < values->size(); ++i) {
                    const ParamType* param = &(*values)[i];
                    // Without a namer the suffix is the position, so a pattern Works with two
                    // values gives Works/0 and Works/1. A name from the namer passes through
                    // ValidParamNameOrEmpty, which signals one it does not accept by an empty
                    // string.
                    std::string suffix = instantiation.namer
                                             ? ValidParamNameOrEmpty(instantiation.namer(
                                                   TestParamInfo<ParamType>(*param, i)))
                                             : std::to_string(i);
                    // A rejected name is reported at the position of the instantiation, but the
                    // test is still registered, under its index. The tests therefore do not vanish
                    // because of a bad name.
                    if (suffix.empty()) {
                        ReportInvalidParamName(suite, pattern.name, instantiation.file,
                                               instantiation.line);
                        suffix = std::to_string(i);
                    }
                    // A copy for the factory to own. The lambda outlives this loop, so it must not
                    // hold a reference to the pattern.
                    auto make = pattern.make;
                    MakeAndRegisterTestInfo(
                        suite, std::string(pattern.name) + "/" + suffix, "", PrintToString(*param),
                        pattern.file, pattern.line, pattern.source_root, HooksOf<Fixture>(),
                        [make, param]() -> Test* {
                            // Runs when the test is about to be built, on the thread that calls
                            // the factory. Both pointers must be set before make(), because the
                            // fixture's constructor and member initialisers may already call
                            // GetParam().
                            WithParamInterface<ParamType>::current_param_ = param;
                            WithParamInterface<ParamType>::last_param_ = param;
                            return make();
                        });
                }
            }
        }
    }

    std::vector<Pattern> patterns_;
    std::vector<Instantiation> instantiations_;
    // Grows by one entry for each instantiation. Moving the shared pointers when the vector
    // reallocates leaves the deques where they are, so addresses taken earlier stay valid.
    std::vector<std::shared_ptr<std::deque<ParamType>>> kept_;
    bool deferred_ = false;
};

template <class T>
struct DefaultParamNamer {
    using type = std::nullptr_t;
};

// Turns the optional naming argument into one function type. An explicit nullptr gives an empty
// function, the same as leaving the argument out. Otherwise the result is wrapped in std::string,
// so a namer may return a const char* as well.
template <class ParamType, class Namer>
std::function<std::string(const TestParamInfo<ParamType>&)> MakeNamer(Namer namer) {
    if constexpr (std::is_same_v<Namer, std::nullptr_t>) {
        return {};
    } else {
        return [namer](const TestParamInfo<ParamType>& info) { return std::string(namer(info)); };
    }
}

// Chosen when the instantiation macro was given no naming argument and its argument list is
// therefore empty. Register takes the empty function as a request for numbered tests.
template <class ParamType>
std::function<std::string(const TestParamInfo<ParamType>&)> MakeNamer() {
    return {};
}

}  // namespace internal

// Arguments are taken by value, so string literals arrive as const char* and not as arrays of
// different lengths. The pointers are kept as they are until the conversion to the fixture's
// parameter type.
template <class... Vs>
internal::ValueArray<Vs...> Values(Vs... values) {
    return internal::ValueArray<Vs...>(std::move(values)...);
}

// The order false, true fixes the numbering: in a plain instantiation the test ending in /0 runs
// with false and the one ending in /1 with true.
inline internal::ValueArray<bool, bool> Bool() {
    return internal::ValueArray<bool, bool>(false, true);
}

// Start and end share one type and the step may have another, so that a double range can take an
// int step. Arguments of mixed type for the bounds do not compile and need a cast.
template <class T, class Increment>
internal::RangeGenerator<T, T, Increment> Range(T start, T end, Increment step) {
    return {start, end, step};
}
template <class T>
internal::RangeGenerator<T, T, int> Range(T start, T end) {
    return {start, end, 1};
}

// Copies the whole range at once into a vector of the iterator's value type. The two overloads
// below reduce arrays and containers to this one.
template <class Iterator>
auto ValuesIn(Iterator begin, Iterator end) {
    using Value = typename std::iterator_traits<Iterator>::value_type;
    return internal::ValuesInGenerator<Value>(std::vector<Value>(begin, end));
}
// Needed besides the container form for arrays: the bound N is deduced from the argument, and both
// ends are passed on as pointers. For a character array literal this includes the terminating zero
// as a value.
template <class T, std::size_t N>
auto ValuesIn(const T (&array)[N]) {
    return ValuesIn(array, array + N);
}
template <class Container>
auto ValuesIn(const Container& container) {
    return ValuesIn(std::begin(container), std::end(container));
}

// Takes copies of the generators, which makes temporaries fine as arguments, as in
// Combine(Values(1, 2), Bool()). The fixture's parameter type must be a std::tuple with one
// element for each generator.
template <class... Generators>
internal::CartesianProductHolder<Generators...> Combine(const Generators&... generators) {
    return internal::CartesianProductHolder<Generators...>(generators...);
}

// ---------------------------------------------------------------------------
// Typed and type-parameterised tests.

template <class... Ts>
struct Types {};

namespace internal {

// Lets a single type stand for a list of one: TypeList<int>::type is Types<int>. The
// specialisation below passes an existing Types list through unchanged instead of wrapping it a
// second time.
template <class T>
struct TypeList {
    using type = Types<T>;
};
template <class... Ts>
struct TypeList<Types<Ts...>> {
    using type = Types<Ts...>;
};

// Names each typed suite by the position of its type, counted from 0. A custom generator must
// offer the same static template, GetName<T>(int), because the registration code calls it in
// exactly this form.
struct DefaultNameGenerator {
    template <class T>
    static std::string GetName(int i) {
        return std::to_string(i);
    }
};

// The default argument does the selecting. When the macro's optional argument is left out,
// NameGeneratorSelector<> is still a valid type and yields DefaultNameGenerator.
template <class Provided = DefaultNameGenerator>
struct NameGeneratorSelector {
    using type = Provided;
};

// Carries the class templates of a type-parameterised suite as one type, so that
// REGISTER_TYPED_TEST_SUITE_P can store them under an alias and the instantiation can unpack them
// again.
template <template <class> class... Tests>
struct Templates {};

// Registers one TYPED_TEST for every type of the list. The unnamed last parameter exists only so
// that Ts can be deduced from the list passed in.
template <template <class> class TestT, class NameGen, class... Ts>
bool RegisterTypedTest(const char* suite, const char* name, const char* file, int line,
                       const char* source_root, Types<Ts...>) {
    // The comma fold evaluates left to right, so index follows the order of the types. For a suite
    // S over Types<int, char> the test is registered in suite S/0 for int and S/1 for char. Every
    // TYPED_TEST of S counts from 0 again, which is how tests for the same type end up in the same
    // suite.
    int index = 0;
    (MakeAndRegisterTestInfo(std::string(suite) + "/" + NameGen::template GetName<Ts>(index++),
                             name, GetTypeName<Ts>(), "", file, line, source_root,
                             HooksOf<TestT<Ts>>(), []() -> Test* { return new TestT<Ts>; }),
     ...);
    return true;
}

// The names TYPED_TEST_P defined for a suite, checked against its
// REGISTER_TYPED_TEST_SUITE_P.
class TypedTestSuitePState {
  public:
    // Called from the static initialiser of each TYPED_TEST_P. The names must be collected before
    // Verify runs, which holds because initialisers within one file run in the order they are
    // written and the REGISTER macro comes after the tests.
    bool AddTestName(const char* name) {
        defined_.push_back(name);
        return true;
    }
    // Reports a name registered but not defined, or defined twice, as a
    // failure of the run.
    void Verify(const char* suite, const char* file, int line, const char* registered) const;

  private:
    std::vector<std::string> defined_;
};

// The general template has no definition, so a type that is not a list of templates, or parameters
// that are not a Types list, fails to compile instead of registering nothing.
template <class Tests, class TypesList, class NameGen>
struct TypedPRegistration;

template <template <class> class... Tests, class... Ts, class NameGen>
struct TypedPRegistration<Templates<Tests...>, Types<Ts...>, NameGen> {
    // Registers every test of the suite for every type. Two tests over two types give four
    // registrations. The names arrive as one string, the text of the REGISTER macro's argument
    // list, and are split to match the class templates.
    static bool Register(const char* prefix, const char* suite, const char* names, const char* file,
                         int line, const char* source_root) {
        const std::vector<std::string> test_names = SplitNames(names);
        const std::string base = JoinName(prefix, suite);
        // Counts the types across the fold, left to right, so the first type's suite is base/0 and
        // the next base/1 with the default names.
        int index = 0;
        (RegisterType<Ts>(base + "/" + NameGen::template GetName<Ts>(index++), test_names, file,
                          line, source_root),
         ...);
        return true;
    }

  private:
    template <class T>
    static void RegisterType(const std::string& suite, const std::vector<std::string>& names,
                             const char* file, int line, const char* source_root) {
        // Walks the names in step with the fold over the class templates. Both come from the same
        // macro argument list, so the first name belongs to the first template and so on; the
        // order must be kept on both sides. The bounds test guards the vector if the split gives
        // fewer names than there are templates.
        std::size_t at = 0;
        (MakeAndRegisterTestInfo(suite, at < names.size() ? names[at++] : "?", GetTypeName<T>(), "",
                                 file, line, source_root, HooksOf<Tests<T>>(),
                                 []() -> Test* { return new Tests<T>; }),
         ...);
    }
};

}  // namespace internal

// ---------------------------------------------------------------------------
// Helpers of GoogleTest's public interface.

AssertionResult IsSubstring(const char* needle_expr, const char* haystack_expr, const char* needle,
                            const char* haystack);
// Overloads for std::string beside those for C strings. The leading expression texts give all of
// these functions the shape EXPECT_PRED_FORMAT2 needs, so they can be passed to it by name.
AssertionResult IsSubstring(const char* needle_expr, const char* haystack_expr,
                            const std::string& needle, const std::string& haystack);
AssertionResult IsNotSubstring(const char* needle_expr, const char* haystack_expr,
                               const char* needle, const char* haystack);
AssertionResult IsNotSubstring(const char* needle_expr, const char* haystack_expr,
                               const std::string& needle, const std::string& haystack);
// Also shaped for the predicate-format checks: EXPECT_PRED_FORMAT2(::testing::FloatLE, a, b)
// passes the two expression texts first and then the two values.
AssertionResult FloatLE(const char* expr1, const char* expr2, float val1, float val2);
AssertionResult DoubleLE(const char* expr1, const char* expr2, double val1, double val2);

// The comparison happens at compile time, in the static_assert. The value is always true and lets
// the call stand inside an expression. Inside a template, the assertion is checked only once the
// enclosing code is instantiated.
template <class T1, class T2>
constexpr bool StaticAssertTypeEq() noexcept {
    static_assert(std::is_same_v<T1, T2>, "T1 and T2 are not the same type");
    return true;
}

// Death-test predicates over the system's wait status.
class ExitedWithCode {
  public:
    // Stores the code to compare with. The object is then used as the predicate of EXPECT_EXIT and
    // called with the system's wait status, not with the bare exit code.
    explicit ExitedWithCode(int exit_code) : exit_code_(exit_code) {}
    bool operator()(int exit_status) const;

  private:
    int exit_code_;
};

class KilledBySignal {
  public:
    // Stores the signal number; the call operator receives the same undecoded wait status as
    // ExitedWithCode does.
    explicit KilledBySignal(int signum) : signum_(signum) {}
    bool operator()(int exit_status) const;

  private:
    int signum_;
};

// A test registered at run time, as GoogleTest's RegisterTest: `factory`
// makes the fixture.
template <class Factory>
TestInfo* RegisterTest(const char* test_suite_name, const char* test_name, const char* type_param,
                       const char* value_param, const char* file, int line, Factory factory) {
    using TestT = std::remove_pointer_t<decltype(factory())>;
    // The hooks come from the factory's declared return type. A factory that returns Test* instead
    // of its fixture's type therefore gets Test's own empty hooks, and the fixture's suite set-up
    // is not found. Null for either parameter becomes empty text, which TestInfo later reports as
    // null again.
    return internal::MakeAndRegisterTestInfo(
        test_suite_name, test_name, type_param != nullptr ? type_param : "",
        value_param != nullptr ? value_param : "", file, line, TEST_RUNNER_SOURCE_ROOT,
        internal::HooksOf<TestT>(), [factory]() -> Test* { return factory(); });
}

}  // namespace testing

int RUN_ALL_TESTS();

// Forwards to the single UnitTest and returns its result, which main normally uses as the exit
// status. It stands outside the namespace because suites call it unqualified.
inline int RUN_ALL_TESTS() {
    return ::testing::UnitTest::GetInstance()->Run();
}

// ---------------------------------------------------------------------------
// The macros.

// Keeps `if (...) ; else` of a check from pairing with a user's `else`.
#define GTEST_AMBIGUOUS_ELSE_BLOCKER_ \
    switch (0)                        \
    case 0:                           \
    default:

// Left open at the end on purpose: a user's << "text" after the check lands on the Message and not
// on the helper. The assignment to AssertHelper then happens last and reports the whole.
#define GTEST_MESSAGE_(message, type) \
    ::testing::internal::AssertHelper(type, message) = ::testing::Message()
// The same statement for a position given by the caller instead of the place of the macro, for
// helpers that report on behalf of other code.
#define GTEST_MESSAGE_AT_(file, line, message, type) \
    ::testing::internal::AssertHelper(type, file, line, message) = ::testing::Message()
// A fatal failure returns from the function it is written in, as in
// GoogleTest: the rest of a helper is left out, and the test goes on.
#define GTEST_FATAL_FAILURE_(message) \
    return GTEST_MESSAGE_(message, ::testing::TestPartResult::kFatalFailure)
// Without return, so the function continues after the failure. That one word is the whole
// difference between the EXPECT and ASSERT forms, which pass this macro or the fatal one as the
// failure action.
#define GTEST_NONFATAL_FAILURE_(message) \
    GTEST_MESSAGE_(message, ::testing::TestPartResult::kNonFatalFailure)
#define GTEST_SUCCESS_(message) GTEST_MESSAGE_(message, ::testing::TestPartResult::kSuccess)
// Skipping returns too, so in a helper function it leaves only that helper; the code that called
// it goes on. The enclosing function must return void, as with fatal failures.
#define GTEST_SKIP_(message) return GTEST_MESSAGE_(message, ::testing::TestPartResult::kSkip)

// The check passes through the empty statement and fails through the else, which ends in the open
// message statement, so a streamed message is evaluated only on failure. The result is declared in
// the if and remains visible in the else, where its text is read. The expression is evaluated
// exactly once.
#define GTEST_ASSERT_(expression, on_failure)                     \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                 \
    if (const ::testing::AssertionResult gtest_ar = (expression)) \
        ;                                                         \
    else                                                          \
        on_failure(gtest_ar.failure_message())

// The same scheme for conditions. The condition is converted explicitly, so it may be an
// AssertionResult whose own text then appears in the message. The words for actual and expected
// are plain tokens turned into strings, and the text of the condition is passed in separately
// because the expression may carry an added negation.
#define GTEST_TEST_BOOLEAN_(expression, text, actual, expected, fail)                        \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                            \
    if (const ::testing::AssertionResult gtest_ar_ = ::testing::AssertionResult(expression)) \
        ;                                                                                    \
    else                                                                                     \
        fail(::testing::internal::GetBoolAssertionFailureMessage(gtest_ar_, text, #actual,   \
                                                                 #expected)                  \
                 .c_str())

// Checks whose failure text is worked out by a helper: empty means passed.
#define GTEST_CHECK_TEXT_(text_expression, fail)                              \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                             \
    if (const ::std::string gtest_msg = (text_expression); gtest_msg.empty()) \
        ;                                                                     \
    else                                                                      \
        fail(gtest_msg.c_str())

// Records a success as a part of the result, although nothing is tested. The statement accepts a
// streamed message like the failing forms.
#define SUCCEED() GTEST_SUCCESS_("Succeeded")
#define GTEST_SUCCEED() SUCCEED()
#define FAIL() GTEST_FATAL_FAILURE_("Failed")
#define GTEST_FAIL() FAIL()
// Records a failure and goes on, where FAIL records one and returns. It is the form to use in
// functions that return a value, since FAIL does not compile there.
#define ADD_FAILURE() GTEST_NONFATAL_FAILURE_("Failed")
#define ADD_FAILURE_AT(file, line) \
    GTEST_MESSAGE_AT_(file, line, "Failed", ::testing::TestPartResult::kNonFatalFailure)
#define GTEST_FAIL_AT(file, line) \
    return GTEST_MESSAGE_AT_(file, line, "Failed", ::testing::TestPartResult::kFatalFailure)
// Passes an empty text, so the reason for the skip is whatever the user streams behind it.
#define GTEST_SKIP() GTEST_SKIP_("")

#define EXPECT_TRUE(condition) \
    GTEST_TEST_BOOLEAN_(condition, #condition, false, true, GTEST_NONFATAL_FAILURE_)
// Negates the condition so that success has the same meaning as in EXPECT_TRUE, and swaps the two
// words to match: a true condition is reported as actual true, expected false. The parentheses
// keep the negation over the whole of a condition such as a || b.
#define EXPECT_FALSE(condition) \
    GTEST_TEST_BOOLEAN_(!(condition), #condition, true, false, GTEST_NONFATAL_FAILURE_)
#define ASSERT_TRUE(condition) \
    GTEST_TEST_BOOLEAN_(condition, #condition, false, true, GTEST_FATAL_FAILURE_)
#define ASSERT_FALSE(condition) \
    GTEST_TEST_BOOLEAN_(!(condition), #condition, true, false, GTEST_FATAL_FAILURE_)
#define GTEST_EXPECT_TRUE(condition) EXPECT_TRUE(condition)
#define GTEST_EXPECT_FALSE(condition) EXPECT_FALSE(condition)
#define GTEST_ASSERT_TRUE(condition) ASSERT_TRUE(condition)
#define GTEST_ASSERT_FALSE(condition) ASSERT_FALSE(condition)

// Calls a predicate-format function with the texts of the arguments first and their values after.
// Each argument appears once as text and once as code, so side effects happen a single time. As
// the arguments came through other macros before this one, any macro among them has been expanded,
// and the text shows the expansion.
#define GTEST_PRED_FORMAT1_(pred_format, v1, on_failure) \
    GTEST_ASSERT_(pred_format(#v1, v1), on_failure)
#define GTEST_PRED_FORMAT2_(pred_format, v1, v2, on_failure) \
    GTEST_ASSERT_(pred_format(#v1, #v2, v1, v2), on_failure)
#define GTEST_PRED_FORMAT3_(pred_format, v1, v2, v3, on_failure) \
    GTEST_ASSERT_(pred_format(#v1, #v2, #v3, v1, v2, v3), on_failure)
#define GTEST_PRED_FORMAT4_(pred_format, v1, v2, v3, v4, on_failure) \
    GTEST_ASSERT_(pred_format(#v1, #v2, #v3, #v4, v1, v2, v3, v4), on_failure)
#define GTEST_PRED_FORMAT5_(pred_format, v1, v2, v3, v4, v5, on_failure) \
    GTEST_ASSERT_(pred_format(#v1, #v2, #v3, #v4, #v5, v1, v2, v3, v4, v5), on_failure)

#define EXPECT_PRED_FORMAT1(f, v1) GTEST_PRED_FORMAT1_(f, v1, GTEST_NONFATAL_FAILURE_)
#define EXPECT_PRED_FORMAT2(f, v1, v2) GTEST_PRED_FORMAT2_(f, v1, v2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_PRED_FORMAT3(f, v1, v2, v3) \
    GTEST_PRED_FORMAT3_(f, v1, v2, v3, GTEST_NONFATAL_FAILURE_)
#define EXPECT_PRED_FORMAT4(f, v1, v2, v3, v4) \
    GTEST_PRED_FORMAT4_(f, v1, v2, v3, v4, GTEST_NONFATAL_FAILURE_)
#define EXPECT_PRED_FORMAT5(f, v1, v2, v3, v4, v5) \
    GTEST_PRED_FORMAT5_(f, v1, v2, v3, v4, v5, GTEST_NONFATAL_FAILURE_)
#define ASSERT_PRED_FORMAT1(f, v1) GTEST_PRED_FORMAT1_(f, v1, GTEST_FATAL_FAILURE_)
#define ASSERT_PRED_FORMAT2(f, v1, v2) GTEST_PRED_FORMAT2_(f, v1, v2, GTEST_FATAL_FAILURE_)
#define ASSERT_PRED_FORMAT3(f, v1, v2, v3) GTEST_PRED_FORMAT3_(f, v1, v2, v3, GTEST_FATAL_FAILURE_)
#define ASSERT_PRED_FORMAT4(f, v1, v2, v3, v4) \
    GTEST_PRED_FORMAT4_(f, v1, v2, v3, v4, GTEST_FATAL_FAILURE_)
#define ASSERT_PRED_FORMAT5(f, v1, v2, v3, v4, v5) \
    GTEST_PRED_FORMAT5_(f, v1, v2, v3, v4, v5, GTEST_FATAL_FAILURE_)

// For predicates that return a plain truth value and know nothing of messages. CheckPred supplies
// the message, for which this gathers the predicate's name, the texts of the arguments and the
// arguments themselves. The predicate is an ordinary argument, so an overloaded or template
// function must be cast or given its types first.
#define GTEST_PRED_(pred, on_failure, ...)                                                       \
    GTEST_ASSERT_(                                                                               \
        ::testing::internal::CheckPred(#pred, {GTEST_STRINGS_(__VA_ARGS__)}, pred, __VA_ARGS__), \
        on_failure)
// Turns each argument into a string literal. The preprocessor cannot loop, so the count picks one
// of five macros: the arguments are followed by 5, 4, 3, 2, 1 and the sixth item is taken. For x,
// y the list is x, y, 5, 4, 3, 2, 1, whose sixth item is 2, so GTEST_STRINGS_2_ gives "x", "y".
// Five arguments are the limit.
#define GTEST_STRINGS_(...) GTEST_STRINGS_N_(__VA_ARGS__, 5, 4, 3, 2, 1)(__VA_ARGS__)
#define GTEST_STRINGS_N_(a, b, c, d, e, n, ...) GTEST_STRINGS_##n##_
#define GTEST_STRINGS_1_(a) #a
#define GTEST_STRINGS_2_(a, b) #a, #b
#define GTEST_STRINGS_3_(a, b, c) #a, #b, #c
#define GTEST_STRINGS_4_(a, b, c, d) #a, #b, #c, #d
#define GTEST_STRINGS_5_(a, b, c, d, e) #a, #b, #c, #d, #e

#define EXPECT_PRED1(pred, v1) GTEST_PRED_(pred, GTEST_NONFATAL_FAILURE_, v1)
#define EXPECT_PRED2(pred, v1, v2) GTEST_PRED_(pred, GTEST_NONFATAL_FAILURE_, v1, v2)
#define EXPECT_PRED3(pred, v1, v2, v3) GTEST_PRED_(pred, GTEST_NONFATAL_FAILURE_, v1, v2, v3)
#define EXPECT_PRED4(pred, v1, v2, v3, v4) \
    GTEST_PRED_(pred, GTEST_NONFATAL_FAILURE_, v1, v2, v3, v4)
#define EXPECT_PRED5(pred, v1, v2, v3, v4, v5) \
    GTEST_PRED_(pred, GTEST_NONFATAL_FAILURE_, v1, v2, v3, v4, v5)
#define ASSERT_PRED1(pred, v1) GTEST_PRED_(pred, GTEST_FATAL_FAILURE_, v1)
#define ASSERT_PRED2(pred, v1, v2) GTEST_PRED_(pred, GTEST_FATAL_FAILURE_, v1, v2)
#define ASSERT_PRED3(pred, v1, v2, v3) GTEST_PRED_(pred, GTEST_FATAL_FAILURE_, v1, v2, v3)
#define ASSERT_PRED4(pred, v1, v2, v3, v4) GTEST_PRED_(pred, GTEST_FATAL_FAILURE_, v1, v2, v3, v4)
#define ASSERT_PRED5(pred, v1, v2, v3, v4, v5) \
    GTEST_PRED_(pred, GTEST_FATAL_FAILURE_, v1, v2, v3, v4, v5)

// Passes both overloads of Compare to the format macro under one name. A literal 0 or NULL is
// written straight into the call, where it can still become a null pointer; stored in a variable
// first, it would be an ordinary integer.
#define EXPECT_EQ(val1, val2) \
    EXPECT_PRED_FORMAT2(::testing::internal::EqHelper::Compare, val1, val2)
#define EXPECT_NE(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperNE, val1, val2)
#define EXPECT_LE(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperLE, val1, val2)
#define EXPECT_LT(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperLT, val1, val2)
#define EXPECT_GE(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperGE, val1, val2)
#define EXPECT_GT(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperGT, val1, val2)
#define ASSERT_EQ(val1, val2) \
    ASSERT_PRED_FORMAT2(::testing::internal::EqHelper::Compare, val1, val2)
#define ASSERT_NE(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperNE, val1, val2)
#define ASSERT_LE(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperLE, val1, val2)
#define ASSERT_LT(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperLT, val1, val2)
#define ASSERT_GE(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperGE, val1, val2)
#define ASSERT_GT(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperGT, val1, val2)
#define GTEST_ASSERT_EQ(val1, val2) ASSERT_EQ(val1, val2)
#define GTEST_ASSERT_NE(val1, val2) ASSERT_NE(val1, val2)
#define GTEST_ASSERT_LE(val1, val2) ASSERT_LE(val1, val2)
#define GTEST_ASSERT_LT(val1, val2) ASSERT_LT(val1, val2)
#define GTEST_ASSERT_GE(val1, val2) ASSERT_GE(val1, val2)
#define GTEST_ASSERT_GT(val1, val2) ASSERT_GT(val1, val2)

// Compares the characters of C strings, where EXPECT_EQ on the same arguments would compare
// addresses. Plain and wide strings share the macro through overloads.
#define EXPECT_STREQ(s1, s2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTREQ, s1, s2)
#define EXPECT_STRNE(s1, s2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTRNE, s1, s2)
#define EXPECT_STRCASEEQ(s1, s2) \
    EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASEEQ, s1, s2)
#define EXPECT_STRCASENE(s1, s2) \
    EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASENE, s1, s2)
#define ASSERT_STREQ(s1, s2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTREQ, s1, s2)
#define ASSERT_STRNE(s1, s2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTRNE, s1, s2)
#define ASSERT_STRCASEEQ(s1, s2) \
    ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASEEQ, s1, s2)
#define ASSERT_STRCASENE(s1, s2) \
    ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASENE, s1, s2)

// Naming <float> here fixes the type for both operands, so values of mixed type such as a float
// and a double literal can be compared; left to deduction, they would not match one template
// parameter.
#define EXPECT_FLOAT_EQ(val1, val2) \
    EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<float>, val1, val2)
#define EXPECT_DOUBLE_EQ(val1, val2) \
    EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<double>, val1, val2)
#define ASSERT_FLOAT_EQ(val1, val2) \
    ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<float>, val1, val2)
#define ASSERT_DOUBLE_EQ(val1, val2) \
    ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<double>, val1, val2)
// Uses the three-argument format so that the text of the tolerance reaches the message along with
// the texts of both values. All three are converted to double.
#define EXPECT_NEAR(val1, val2, abs_error) \
    EXPECT_PRED_FORMAT3(::testing::internal::DoubleNearPredFormat, val1, val2, abs_error)
#define ASSERT_NEAR(val1, val2, abs_error) \
    ASSERT_PRED_FORMAT3(::testing::internal::DoubleNearPredFormat, val1, val2, abs_error)

// The statement becomes the body of a lambda that captures by reference, so it can use and change
// the test's locals, and a return inside it leaves only the lambda. The exception type is a single
// macro argument, so one containing a comma outside parentheses needs an alias.
#define GTEST_TEST_THROW_(statement, expected_exception, fail)                  \
    GTEST_CHECK_TEXT_(::testing::internal::CheckThrow<expected_exception>(      \
                          [&] { statement; }, #statement, #expected_exception), \
                      fail)
#define EXPECT_THROW(statement, expected_exception) \
    GTEST_TEST_THROW_(statement, expected_exception, GTEST_NONFATAL_FAILURE_)
#define ASSERT_THROW(statement, expected_exception) \
    GTEST_TEST_THROW_(statement, expected_exception, GTEST_FATAL_FAILURE_)
#define EXPECT_ANY_THROW(statement)                                                       \
    GTEST_CHECK_TEXT_(::testing::internal::CheckAnyThrow([&] { statement; }, #statement), \
                      GTEST_NONFATAL_FAILURE_)
#define ASSERT_ANY_THROW(statement)                                                       \
    GTEST_CHECK_TEXT_(::testing::internal::CheckAnyThrow([&] { statement; }, #statement), \
                      GTEST_FATAL_FAILURE_)
#define EXPECT_NO_THROW(statement)                                                       \
    GTEST_CHECK_TEXT_(::testing::internal::CheckNoThrow([&] { statement; }, #statement), \
                      GTEST_NONFATAL_FAILURE_)
#define ASSERT_NO_THROW(statement)                                                       \
    GTEST_CHECK_TEXT_(::testing::internal::CheckNoThrow([&] { statement; }, #statement), \
                      GTEST_FATAL_FAILURE_)

// Shares the empty-text scheme of the throw checks: CheckDeathOf returns nothing to report or the
// failure message. The statement's text is taken here for that message.
#define GTEST_DEATH_(statement, predicate, regex, fail) \
    GTEST_CHECK_TEXT_(                                  \
        ::testing::internal::CheckDeathOf([&] { statement; }, #statement, regex, predicate), fail)
#define EXPECT_DEATH(statement, regex) \
    GTEST_DEATH_(statement, nullptr, regex, GTEST_NONFATAL_FAILURE_)
#define ASSERT_DEATH(statement, regex) GTEST_DEATH_(statement, nullptr, regex, GTEST_FATAL_FAILURE_)
// The predicate has to be a named object because GTEST_DEATH_ takes its address. The condition is
// always false, so control goes to the else, where the object declared in the if is still alive.
// Taking it as a std::function allows ExitedWithCode, KilledBySignal, a function or a lambda
// alike.
#define GTEST_EXIT_(statement, predicate, regex, fail)                           \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                \
    if (const ::std::function<bool(int)> gtest_predicate = (predicate); false) { \
    } else                                                                       \
        GTEST_DEATH_(statement, &gtest_predicate, regex, fail)
#define EXPECT_EXIT(statement, predicate, regex) \
    GTEST_EXIT_(statement, predicate, regex, GTEST_NONFATAL_FAILURE_)
#define ASSERT_EXIT(statement, predicate, regex) \
    GTEST_EXIT_(statement, predicate, regex, GTEST_FATAL_FAILURE_)
// The same as the plain form, since GTEST_HAS_DEATH_TEST is always 1 here. Suites use the name to
// stay portable.
#define EXPECT_DEATH_IF_SUPPORTED(statement, regex) EXPECT_DEATH(statement, regex)
#define ASSERT_DEATH_IF_SUPPORTED(statement, regex) ASSERT_DEATH(statement, regex)
#if defined(NDEBUG)
// Where debug checks are compiled out, the statement runs in the test's own
// process and must not die; the regular expression is not used.
#define GTEST_EXECUTE_STATEMENT_(statement, regex)                      \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                       \
    if (::testing::internal::AlwaysTrue()) {                            \
        statement;                                                      \
    } else if (!::testing::internal::AlwaysTrue()) {                    \
        [[maybe_unused]] const ::std::string gtest_unused_regex(regex); \
    } else                                                              \
        ::testing::Message()
// The regular expression stays in a branch that is compiled but not taken, so variables used only
// there cause no warnings. The final else ends in a Message, which accepts a user's streamed text
// and drops it. Under NDEBUG both forms are the same, and neither checks anything.
#define EXPECT_DEBUG_DEATH(statement, regex) GTEST_EXECUTE_STATEMENT_(statement, regex)
#define ASSERT_DEBUG_DEATH(statement, regex) GTEST_EXECUTE_STATEMENT_(statement, regex)
#else
// In debug builds this is a full death check, so the statement's effects on the test differ
// between build types. Code after it should not rely on what the statement did.
#define EXPECT_DEBUG_DEATH(statement, regex) EXPECT_DEATH(statement, regex)
#define ASSERT_DEBUG_DEATH(statement, regex) ASSERT_DEATH(statement, regex)
#endif
#define GTEST_HAS_DEATH_TEST 1

// Notes whether the test had failed fatally before, runs the statement and looks again. The
// statement sits in a lambda, so a fatal check written directly in it leaves only the lambda and
// the test can go on. The check passes when there is no fatal failure afterwards or when one was
// there already; nonfatal failures do not matter to it.
#define EXPECT_NO_FATAL_FAILURE(statement)                                        \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                 \
    if (const bool gtest_had_fatal = ::testing::Test::HasFatalFailure(); false) { \
    } else if ((void)([&] { statement; }()),                                      \
               gtest_had_fatal || !::testing::Test::HasFatalFailure())            \
        ;                                                                         \
    else                                                                          \
        GTEST_NONFATAL_FAILURE_(                                                  \
            "Expected: " #statement                                               \
            " doesn't generate new fatal failures in the current thread.\n  Actual: it does.")
// Differs from the EXPECT form in its last step, which returns. It is the usual way to stop a test
// when a helper with ASSERT checks has failed, because a fatal failure inside the helper only
// leaves the helper.
#define ASSERT_NO_FATAL_FAILURE(statement)                                        \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                 \
    if (const bool gtest_had_fatal = ::testing::Test::HasFatalFailure(); false) { \
    } else if ((void)([&] { statement; }()),                                      \
               gtest_had_fatal || !::testing::Test::HasFatalFailure())            \
        ;                                                                         \
    else                                                                          \
        GTEST_FATAL_FAILURE_(                                                     \
            "Expected: " #statement                                               \
            " doesn't generate new fatal failures in the current thread.\n  Actual: it does.")

// Two steps are needed because ## pastes its operands unexpanded. Used directly, __LINE__ would be
// pasted as that word; through the outer macro it has already become a number, such as
// gtest_trace_12.
#define GTEST_CONCAT_INNER_(a, b) a##b
#define GTEST_CONCAT_(a, b) GTEST_CONCAT_INNER_(a, b)

// Helpers of GoogleTest's own that suites build their checks on.
#define GTEST_CONCAT_TOKEN_IMPL_(foo, bar) foo##bar
#define GTEST_CONCAT_TOKEN_(foo, bar) GTEST_CONCAT_TOKEN_IMPL_(foo, bar)
// Turns the first argument into a string after macros in it have been expanded by the outer step.
// The trailing comma in the call gives the variadic part an argument, even an empty one.
#define GTEST_STRINGIFY_HELPER_(name, ...) #name
#define GTEST_STRINGIFY_(...) GTEST_STRINGIFY_HELPER_(__VA_ARGS__, )
// The else keeps a user's else from pairing with this if; the user's
// semicolon ends the static_assert.
#define GTEST_SUPPRESS_UNREACHABLE_CODE_WARNING_BELOW_(statement) \
    if (::testing::internal::AlwaysTrue()) {                      \
        statement;                                                \
    } else                                                        \
        static_assert(true, "")
#define GTEST_ATTRIBUTE_UNUSED_ __attribute__((unused))
#define GTEST_NO_INLINE_ __attribute__((noinline))
#define GTEST_DISALLOW_ASSIGN_(type) type& operator=(type const&) = delete
#define GTEST_DISALLOW_COPY_AND_ASSIGN_(type) \
    type(type const&) = delete;               \
    type& operator=(type const&) = delete
// These and the three that follow expand to nothing. They are there so that suites which use the
// names still compile.
#define GTEST_DISABLE_MSC_WARNINGS_PUSH_(warnings)
#define GTEST_DISABLE_MSC_WARNINGS_POP_()
#define GTEST_INTENTIONAL_CONST_COND_PUSH_()
#define GTEST_INTENTIONAL_CONST_COND_POP_()
// Declares a local object, so the trace lasts until the end of the enclosing block. The line
// number in its name lets several traces share a scope, as long as each stands on its own line.
#define SCOPED_TRACE(message) \
    const ::testing::ScopedTrace GTEST_CONCAT_(gtest_trace_, __LINE__)(__FILE__, __LINE__, message)

// gmock's matchers are not part of this layer.
#define EXPECT_THAT(value, matcher)                                                    \
    static_assert(sizeof(value) == 0 && false,                                         \
                  "EXPECT_THAT and gmock matchers are not supported by test_runner's " \
                  "GoogleTest layer: write the check with EXPECT_EQ, EXPECT_TRUE or a predicate")
#define ASSERT_THAT(value, matcher) EXPECT_THAT(value, matcher)

// Test declarations.

#define GTEST_TEST_CLASS_NAME_(suite, name) suite##_##name##_Test

// Makes a class from the two names and opens the definition of its TestBody, to which the user's
// braces become the body. The static test_info_ is what registers the test, during start-up. Names
// must not be empty: an empty one gives the literal "" of size 1. As the names are joined with
// underscores, TEST(A_B, C) and TEST(A, B_C) would both define A_B_C_Test in one scope. The hooks
// call both spellings, and the one a fixture leaves out is Test's empty function.
#define GTEST_TEST_(suite, name, parent)                                                           \
    static_assert(sizeof(#suite) > 1, "test suite name must not be empty");                        \
    static_assert(sizeof(#name) > 1, "test name must not be empty");                               \
    class GTEST_TEST_CLASS_NAME_(suite, name) : public parent {                                    \
      public:                                                                                      \
        GTEST_TEST_CLASS_NAME_(suite, name)() = default;                                           \
        GTEST_TEST_CLASS_NAME_(suite, name)(const GTEST_TEST_CLASS_NAME_(suite, name) &) = delete; \
        GTEST_TEST_CLASS_NAME_(suite, name) & operator=(                                           \
            const GTEST_TEST_CLASS_NAME_(suite, name) &) = delete;                                 \
                                                                                                   \
      private:                                                                                     \
        void TestBody() override;                                                                  \
                                                                                                   \
      public:                                                                                      \
        static ::testing::internal::SuiteHooks gtest_suite_hooks_() {                              \
            return {[] {                                                                           \
                        SetUpTestSuite();                                                          \
                        SetUpTestCase();                                                           \
                    },                                                                             \
                    [] {                                                                           \
                        TearDownTestSuite();                                                       \
                        TearDownTestCase();                                                        \
                    }};                                                                            \
        }                                                                                          \
                                                                                                   \
      private:                                                                                     \
        static ::testing::TestInfo* const test_info_;                                              \
    };                                                                                             \
    ::testing::TestInfo* const GTEST_TEST_CLASS_NAME_(suite, name)::test_info_ =                   \
        ::testing::internal::MakeAndRegisterTestInfo(                                              \
            #suite, #name, "", "", __FILE__, __LINE__, TEST_RUNNER_SOURCE_ROOT,                    \
            ::testing::internal::HooksOf<GTEST_TEST_CLASS_NAME_(suite, name)>(),                   \
            []() -> ::testing::Test* { return new GTEST_TEST_CLASS_NAME_(suite, name); });         \
    void GTEST_TEST_CLASS_NAME_(suite, name)::TestBody()

#define GTEST_TEST(suite, name) GTEST_TEST_(suite, name, ::testing::Test)
#define TEST(suite, name) GTEST_TEST(suite, name)
// The fixture serves as both the suite's name and the base class, so all tests of one fixture fall
// into one suite and share its set-up.
#define TEST_F(fixture, name) GTEST_TEST_(fixture, name, fixture)
#define GTEST_TEST_F(fixture, name) TEST_F(fixture, name)

// Creates the class but registers only a pattern, to be crossed with the parameter lists later.
// The suite argument must name the fixture type itself, because it selects the ParameterizedSuite
// that holds both the patterns and the instantiations.
#define TEST_P(suite, name)                                                      \
    class GTEST_TEST_CLASS_NAME_(suite, name) : public suite {                   \
      public:                                                                    \
        GTEST_TEST_CLASS_NAME_(suite, name)() = default;                         \
                                                                                 \
      private:                                                                   \
        void TestBody() override;                                                \
        static const bool gtest_registered_;                                     \
    };                                                                           \
    const bool GTEST_TEST_CLASS_NAME_(suite, name)::gtest_registered_ =          \
        ::testing::internal::ParameterizedSuite<suite>::AddPattern(              \
            #suite, #name, __FILE__, __LINE__, TEST_RUNNER_SOURCE_ROOT,          \
            []() -> suite* { return new GTEST_TEST_CLASS_NAME_(suite, name); }); \
    void GTEST_TEST_CLASS_NAME_(suite, name)::TestBody()

// The generator expression is wrapped in a function whose return type is the fixture's own
// ParamGenerator, and that return is what converts Values, Range or Combine to the right type. The
// namer comes last, through the variadic part, so a lambda with commas in it is passed on whole.
// Prefix and suite together form the variable's name, so a pair can be used once in a scope.
#define INSTANTIATE_TEST_SUITE_P(prefix, suite, generator, ...)                                  \
    static const bool gtest_##prefix##_##suite##_instantiated_ [[maybe_unused]] =                \
        ::testing::internal::ParameterizedSuite<suite>::AddInstantiation(                        \
            #prefix, #suite,                                                                     \
            []() -> ::testing::internal::ParamGenerator<suite::ParamType> { return generator; }, \
            ::testing::internal::MakeNamer<suite::ParamType>(__VA_ARGS__), __FILE__, __LINE__)
// The comma before the optional argument is added only when there is one; a bare trailing comma
// would pass on an empty extra argument.
#define INSTANTIATE_TEST_CASE_P(prefix, suite, generator, ...) \
    INSTANTIATE_TEST_SUITE_P(prefix, suite, generator __VA_OPT__(, ) __VA_ARGS__)
#define GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite) \
    static_assert(sizeof(#suite) > 1, "suite name must not be empty")

// Only declares aliases, which TYPED_TEST finds by the suite's name, so it must come before the
// tests and in a scope they can see. A list written in place, such as Types<int, char>, is split
// by the preprocessor at its comma, so a list of several types needs an alias of its own first.
#define TYPED_TEST_SUITE(suite, types, ...)                                          \
    using gtest_type_params_##suite##_ = ::testing::internal::TypeList<types>::type; \
    using gtest_type_names_##suite##_ =                                              \
        ::testing::internal::NameGeneratorSelector<__VA_ARGS__>::type
#define TYPED_TEST_CASE(suite, types, ...) TYPED_TEST_SUITE(suite, types __VA_OPT__(, ) __VA_ARGS__)

// The test is a class template over the type, registered once for each type in the suite's list.
// TestFixture and TypeParam are declared inside the class for the body to use. Members of the
// fixture need this-> there, since the base class depends on the template parameter.
#define TYPED_TEST(suite, name)                                                     \
    template <class gtest_TypeParam_>                                               \
    class GTEST_TEST_CLASS_NAME_(suite, name) : public suite<gtest_TypeParam_> {    \
      private:                                                                      \
        using TestFixture = suite<gtest_TypeParam_>;                                \
        using TypeParam = gtest_TypeParam_;                                         \
        void TestBody() override;                                                   \
    };                                                                              \
    static const bool gtest_##suite##_##name##_registered_ [[maybe_unused]] =       \
        ::testing::internal::RegisterTypedTest<GTEST_TEST_CLASS_NAME_(suite, name), \
                                               gtest_type_names_##suite##_>(        \
            #suite, #name, __FILE__, __LINE__, TEST_RUNNER_SOURCE_ROOT,             \
            gtest_type_params_##suite##_{});                                        \
    template <class gtest_TypeParam_>                                               \
    void GTEST_TEST_CLASS_NAME_(suite, name)<gtest_TypeParam_>::TestBody()

// Holds the names that the suite's TYPED_TEST_P definitions add. It is static, so every file has
// its own, and it must be declared before the first test because the initialisers of the tests use
// it.
#define TYPED_TEST_SUITE_P(suite) \
    static ::testing::internal::TypedTestSuitePState gtest_typed_test_suite_p_state_##suite##_
#define TYPED_TEST_CASE_P(suite) TYPED_TEST_SUITE_P(suite)

// The class bears the test's plain name, inside a namespace made from the suite's name. That is
// what lets REGISTER_TYPED_TEST_SUITE_P use its argument list both as class templates and as text.
// Nothing is registered to run yet: only the name is noted.
#define TYPED_TEST_P(suite, name)                                         \
    namespace gtest_suite_##suite##_ {                                    \
        template <class gtest_TypeParam_>                                 \
        class name : public suite<gtest_TypeParam_> {                     \
          private:                                                        \
            using TestFixture = suite<gtest_TypeParam_>;                  \
            using TypeParam = gtest_TypeParam_;                           \
            void TestBody() override;                                     \
        };                                                                \
        static const bool gtest_##name##_defined_ [[maybe_unused]] =      \
            gtest_typed_test_suite_p_state_##suite##_.AddTestName(#name); \
    }                                                                     \
    template <class gtest_TypeParam_>                                     \
    void gtest_suite_##suite##_::name<gtest_TypeParam_>::TestBody()

// Uses the comma operator to do two things in one initialiser: Verify compares the list with the
// names defined, and the value stored is the list's text. The instantiation later splits that
// text, so it needs this macro to come before it.
#define REGISTER_TYPED_TEST_SUITE_P(suite, ...)                                        \
    namespace gtest_suite_##suite##_ {                                                 \
        using gtest_AllTests_ = ::testing::internal::Templates<__VA_ARGS__>;           \
    }                                                                                  \
    static const char* const gtest_registered_test_names_##suite##_ [[maybe_unused]] = \
        (gtest_typed_test_suite_p_state_##suite##_.Verify(#suite, __FILE__, __LINE__,  \
                                                          #__VA_ARGS__),               \
         #__VA_ARGS__)
#define REGISTER_TYPED_TEST_CASE_P(suite, ...) REGISTER_TYPED_TEST_SUITE_P(suite, __VA_ARGS__)

// Brings together the class templates, the types and the names, and registers the tests during
// start-up. The list of types has to be one macro argument here as well. The prefix keeps several
// instantiations of one suite apart, in the variable's name as in the names of the tests.
#define INSTANTIATE_TYPED_TEST_SUITE_P(prefix, suite, types, ...)                                 \
    static const bool gtest_##prefix##_##suite##_typed_ [[maybe_unused]] =                        \
        ::testing::internal::TypedPRegistration<                                                  \
            gtest_suite_##suite##_::gtest_AllTests_, ::testing::internal::TypeList<types>::type,  \
            ::testing::internal::NameGeneratorSelector<__VA_ARGS__>::type>::                      \
            Register(#prefix, #suite, gtest_registered_test_names_##suite##_, __FILE__, __LINE__, \
                     TEST_RUNNER_SOURCE_ROOT)
#define INSTANTIATE_TYPED_TEST_CASE_P(prefix, suite, types, ...) \
    INSTANTIATE_TYPED_TEST_SUITE_P(prefix, suite, types __VA_OPT__(, ) __VA_ARGS__)
