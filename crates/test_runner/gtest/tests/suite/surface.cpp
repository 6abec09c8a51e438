// What suites written for GoogleTest reach for beyond the checks: the
// standard headers gtest.h brings in, GoogleTest's other header names,
// gtest-spi.h's checks on checks, wide characters in messages, null-pointer
// literals, the helper macros suites build their own checks on, the small
// utilities, and debug death checks in a build without debug checks.
//
// Built as a release suite is: NDEBUG is defined before the first include,
// so EXPECT_DEBUG_DEATH takes its release meaning here.

#ifndef NDEBUG
#define NDEBUG
#endif

// Apart from <algorithm> and <thread>, only GoogleTest's headers:
// everything else this file uses must come with them. gmock.h is harmless
// when no mock is used.
#include <algorithm>
#include <thread>

#include "gmock/gmock.h"
#include "gtest/gtest-assertion-result.h"
#include "gtest/gtest-death-test.h"
#include "gtest/gtest-matchers.h"
#include "gtest/gtest-message.h"
#include "gtest/gtest-param-test.h"
#include "gtest/gtest-printers.h"
#include "gtest/gtest-spi.h"
#include "gtest/gtest-test-part.h"
#include "gtest/gtest-typed-test.h"
#include "gtest/gtest.h"
#include "gtest/gtest_pred_impl.h"
#include "gtest/gtest_prod.h"

namespace {

int* NoWhere() {
    return nullptr;
}

int g_value = 7;
int* Somewhere() {
    return &g_value;
}

// A check of a suite's own, built as GoogleTest's are: safe in an
// unbraced if/else, with a message after it.
#define EXPECT_EVEN(value)        \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_ \
    if ((value) % 2 == 0)         \
        ;                         \
    else                          \
        ADD_FAILURE() << #value " is odd, it is " << (value)

#define FRUIT apples

void TwoFailures() {
    ADD_FAILURE() << "one";
    ADD_FAILURE() << "two";
}

}  // namespace

TEST(Headers, StandardOnesComeWithGtest) {
    std::map<std::string, int> counts{{"a", 1}};
    std::set<int> seen{1, 2};
    std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    std::atomic<int> hits{0};
    ++hits;
    std::condition_variable ready;
    ready.notify_all();
    const std::any held = 3;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setw(3) << std::any_cast<int>(held);
    std::cerr << "";
    assert(hits == 1);
    const std::variant<int, std::string> either = 1;
    EXPECT_EQ(out.str(), "  3");
    EXPECT_EQ(counts.size() + seen.size() + static_cast<std::size_t>(either.index()), 3U);
    EXPECT_NE(DBL_MAX, 0.0);
    EXPECT_GT(strlen("abc"), 2U);
#if !defined(_WIN32)
    regex_t pattern;
    ASSERT_EQ(regcomp(&pattern, "^a+$", REG_EXTENDED | REG_NOSUB), 0);
    EXPECT_EQ(regexec(&pattern, "aaa", 0, nullptr, 0), 0);
    regfree(&pattern);
    EXPECT_GT(getpid(), 0);
#endif
    EXPECT_NE(SIGABRT, 0);
}

TEST(Printing, WideChecksPass) {
    const std::wstring name = L"gizmo";
    EXPECT_EQ(name, L"gizmo");
    EXPECT_STREQ(name.c_str(), L"gizmo");
    EXPECT_STRNE(name.c_str(), L"widget");
    EXPECT_STRCASEEQ(name.c_str(), L"GIZMO");
    EXPECT_STRCASENE(name.c_str(), L"WIDGET");
    EXPECT_EQ(testing::PrintToString(u"h\u00e9"), "u\"h\\xE9\"");
    EXPECT_EQ(testing::PrintToString(U'\u00e9'), "U+00E9");
    EXPECT_EQ(testing::PrintToString(static_cast<const wchar_t*>(nullptr)), "NULL");
    EXPECT_EQ(testing::PrintToString('\n'), "'\\n' (10, 0xA)");
    EXPECT_EQ(testing::PrintToString('\0'), "'\\0'");
    // A hexadecimal digit after a hexadecimal escape starts a new literal.
    EXPECT_EQ(testing::PrintToString(std::wstring(L"\u00e9"
                                                  L"f\t\"")),
              "L\"\\xE9\" L\"f\\t\\\"\"");
    EXPECT_EQ((testing::Message() << L"gr\u00fc\u00df " << std::wstring(L"dich")).GetString(),
              "gr\xC3\xBC\xC3\x9F dich");
}

TEST(Printing, WideValuesFail) {
    const wchar_t letter = L'a';
    const char16_t unit = u'b';
    const char32_t point = U'\u00e9';
    const wchar_t tab = L'\t';
    const std::wstring word = L"north";
    const std::u16string word16 = u"s\u00fcd";
    const std::u32string word32 = U"east";
    const wchar_t* text = L"line\nbreak";
    EXPECT_EQ(letter, L'z');
    EXPECT_EQ(unit, u'z');
    EXPECT_EQ(point, U'z');
    EXPECT_EQ(tab, L'\u00e9');
    EXPECT_EQ(word, L"south");
    EXPECT_EQ(word16, u"nord");
    EXPECT_EQ(word32, U"west");
    EXPECT_STREQ(text, L"line");
    EXPECT_STREQ(static_cast<const wchar_t*>(nullptr), L"x");
    EXPECT_STRNE(word.c_str(), L"north");
    EXPECT_STRCASEEQ(word.c_str(), L"SOUTH");
    EXPECT_STRCASENE(word.c_str(), L"NORTH");
}

TEST(NullLiterals, ComparedWithPointers) {
    EXPECT_EQ(0, NoWhere());
    EXPECT_EQ(NULL, NoWhere());
    ASSERT_EQ(0, NoWhere());
    ASSERT_EQ(NULL, NoWhere());
    EXPECT_EQ(nullptr, NoWhere());
    // A non-null pointer fails, and the literal reads as the null pointer.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(0, Somewhere()), "  0\n    Which is: NULL\n  Somewhere()");
    EXPECT_FATAL_FAILURE(ASSERT_EQ(NULL, Somewhere()), "Which is: NULL");
}

TEST(Helpers, BuildChecksOfTheirOwn) {
    bool took_else = false;
    if (testing::internal::AlwaysFalse())
        EXPECT_EVEN(1);
    else
        took_else = true;
    EXPECT_TRUE(took_else);
    EXPECT_TRUE(testing::internal::AlwaysTrue());
    const int GTEST_CONCAT_TOKEN_(count_, FRUIT) = 4;
    int runs = 0;
    if (testing::internal::AlwaysFalse())
        GTEST_SUPPRESS_UNREACHABLE_CODE_WARNING_BELOW_(runs += 10);
    else
        GTEST_SUPPRESS_UNREACHABLE_CODE_WARNING_BELOW_(++runs);
    EXPECT_EQ(runs, 1);
    EXPECT_EVEN(count_apples);
    EXPECT_STREQ(GTEST_STRINGIFY_(a + b), "a + b");
    EXPECT_EVEN(runs) << "; the statement ran once";
}

TEST(Utilities, DirectoriesArgumentsAndFlags) {
#if defined(_WIN32)
    EXPECT_EQ(testing::TempDir().back(), '\\');
#else
    // The suite's run sets TEST_TMPDIR and TEST_SRCDIR.
    EXPECT_EQ(testing::TempDir(), "/tmp/surface-scratch/");
    EXPECT_EQ(testing::SrcDir(), "/data/surface/");
#endif
    const std::vector<std::string> args = testing::internal::GetArgvs();
    ASSERT_FALSE(args.empty());
    EXPECT_NE(std::find(args.begin(), args.end(), "--test-threads"), args.end());
    EXPECT_EQ(GTEST_FLAG_GET(filter), "*");
    EXPECT_TRUE(GTEST_FLAG_GET(print_utf8));
    GTEST_FLAG_SET(stream_result_to, "localhost:9000");
    EXPECT_EQ(testing::FLAGS_gtest_stream_result_to, "localhost:9000");
    GTEST_FLAG_SET(show_internal_stack_frames, true);
    EXPECT_TRUE(GTEST_FLAG_GET(show_internal_stack_frames));
    EXPECT_EQ(GTEST_FLAG_GET(flagfile), "");
    EXPECT_EQ(::testing::GTEST_FLAG(death_test_style), "fast");
}

TEST(DebugDeath, RunsTheStatementWithoutDebugChecks) {
    int runs = 0;
    EXPECT_DEBUG_DEATH(++runs, "never printed");
    ASSERT_DEBUG_DEATH(++runs, "") << "only in a build with debug checks";
    EXPECT_EQ(runs, 2);
}

TEST(Spi, CatchesOneFailure) {
    EXPECT_FATAL_FAILURE(FAIL() << "the disk is full", "disk is full");
    EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "low on memory", "memory");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        std::thread([] { ADD_FAILURE() << "from a thread"; }).join(), "from a thread");
    EXPECT_FATAL_FAILURE_ON_ALL_THREADS(
        std::thread([] { GTEST_FAIL() << "fatal in a thread"; }).join(), "fatal in a thread");
    // Nothing caught reached the test.
    EXPECT_FALSE(HasFailure());
}

TEST(Spi, ReporterCollectsParts) {
    testing::TestPartResultArray parts;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(&parts);
        ADD_FAILURE() << "first";
        EXPECT_EQ(1, 2);
        SUCCEED();
    }
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts.GetTestPartResult(0).nonfatally_failed());
    EXPECT_STREQ(parts.GetTestPartResult(0).message(), "Failed\nfirst");
    EXPECT_EQ(parts.GetTestPartResult(1).type(), testing::TestPartResult::kNonFatalFailure);
    EXPECT_TRUE(parts.GetTestPartResult(2).passed());
    EXPECT_FALSE(HasFailure());
}

TEST(Spi, MismatchesFail) {
    EXPECT_FATAL_FAILURE(ADD_FAILURE() << "soft", "soft");
    EXPECT_NONFATAL_FAILURE({}, "anything");
    EXPECT_NONFATAL_FAILURE(TwoFailures(), "one");
    EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "low on memory", "disk");
}
