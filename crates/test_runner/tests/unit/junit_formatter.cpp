// The JUnit report, fed events directly and read back whole.
#include <chrono>
#include <string>
#include <vector>

#include "events/recorder.hpp"
#include "formats/junit.hpp"
#include "json_report_tools.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::CompletedTest;
using test_runner::JunitReporter;
using test_runner::ResultKind;
using test_runner::StringSink;
using test_runner::TestDescriptor;
using test_runner::TestKind;

namespace {

using namespace std::chrono_literals;

// Has no line break at its end: the expected reports go on with the testsuites element directly
// after it. It serves both as their beginning and as the whole text that play expects while tests
// are still running.
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The kind matters as much as the name here, because junit_name splits the same name differently
// for different kinds.
TestDescriptor descriptor(std::string_view name, TestKind kind) {
    TestDescriptor desc;
    desc.name = name;
    desc.kind = kind;
    return desc;
}

// `kind` says what sort of test it is and decides the class name; `result` says how it ended. An
// absent exec_time is reported as a time of 0, since the expected testcase elements carry the
// attribute even then.
CompletedTest completed(std::string_view name, TestKind kind, ResultKind result,
                        std::string captured = {},
                        std::optional<std::chrono::nanoseconds> exec_time = {},
                        std::string message = {}) {
    return CompletedTest{
        descriptor(name, kind), {result, std::move(message)}, exec_time, std::move(captured)};
}

// Plays a run; the declaration alone must be written until the run ends.
std::string play(bool show_output, const std::vector<CompletedTest>& results) {
    StringSink sink;
    JunitReporter formatter(sink, show_output);
    test_runner::RunRecorder events(formatter);
    // The count given here matches the results that follow, and the expected reports show it as
    // the tests attribute.
    events.run_started({results.size(), std::nullopt, 2, 0, std::nullopt});
    for (const CompletedTest& test : results) {
        events.test_started(test.desc);
        // Sent for each test, passing ones included, to show that a timeout notice leaves nothing
        // in the report. A timeout failure comes only from the result kind time_limit_exceeded.
        events.timed_out(test.desc);
        events.test_finished(test);
        // The totals are attributes of the testsuite element, which stands before the test cases,
        // so nothing after the declaration can be written until the last result is known. An empty
        // run never gets to this check.
        assert_eq(sink.text, declaration);
    }
    events.run_finished(std::chrono::nanoseconds(0));
    return sink.text;
}

void names_classes_by_test_kind() {
    struct Case {
        std::string_view name;
        TestKind kind;
        std::string_view class_name;
        std::string_view test_name;
    };
    // Unit names split at the last "::", so "a::b::c" gives "a::b" and "c". Documentation names
    // split at the first " - ", so "a - b - c" gives "a" and "b - c". Integration and unknown
    // tests keep the whole name, even with "::" in it, and take their kind as the class. A
    // documentation name without a separator does likewise.
    static constexpr Case cases[] = {
        {"capture::prints", TestKind::unit, "capture", "prints"},
        {"a::b::c", TestKind::unit, "a::b", "c"},
        {"top_level", TestKind::unit, "(top level)", "top_level"},
        {"shopify_linker_matches", TestKind::integration, "integration", "shopify_linker_matches"},
        {"slow::sleeps", TestKind::integration, "integration", "slow::sleeps"},
        {"docs/guide.md - example (line 7)", TestKind::documentation, "docs/guide.md",
         "example (line 7)"},
        {"a - b - c", TestKind::documentation, "a", "b - c"},
        {"no_separator", TestKind::documentation, "documentation", "no_separator"},
        {"x::y", TestKind::unknown, "unknown", "x::y"},
    };
    for (const Case& c : cases) {
        const auto names = test_runner::junit_name(descriptor(c.name, c.kind));
        // Joining both halves lets one comparison check class and name together.
        assert_eq(names.class_name + " | " + names.name,
                  std::string(c.class_name) + " | " + std::string(c.test_name));
    }
}

// A unit test at the top level and one in a namespace of any name keep
// distinct identities: no namespace is spelled like the top level's class.
void a_top_level_test_is_told_from_every_namespace() {
    // The test name is "parses" in all four, so only the class can tell them from the top-level
    // test. That works because "(top level)" has parentheses and a space, which no C++ namespace
    // name can contain.
    for (const std::string_view scoped :
         {"tests::parses", "top::parses", "level::parses", "top_level::parses"}) {
        const auto top = test_runner::junit_name(descriptor("parses", TestKind::unit));
        const auto in_namespace = test_runner::junit_name(descriptor(scoped, TestKind::unit));
        TEST_RUNNER_CONTEXT(scoped);
        TEST_RUNNER_ASSERT(top.class_name + " " + top.name !=
                           in_namespace.class_name + " " + in_namespace.name);
    }
}

void reports_three_passing_tests_on_one_line() {
    // "hidden" must not appear, since show_output is false. The only line break in the report is
    // its very last byte.
    const std::string text =
        play(false, {completed("one", TestKind::integration, ResultKind::ok, "hidden"),
                     completed("two", TestKind::integration, ResultKind::ok),
                     completed("three", TestKind::integration, ResultKind::ok)});
    assert_eq(text, std::string(declaration) +
                        "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" "
                        "errors=\"0\" failures=\"0\" tests=\"3\" skipped=\"0\" >"
                        "<testcase classname=\"integration\" name=\"one\" time=\"0\"/>"
                        "<testcase classname=\"integration\" name=\"two\" time=\"0\"/>"
                        "<testcase classname=\"integration\" name=\"three\" time=\"0\"/>"
                        "<system-out/><system-err/></testsuite></testsuites>\n");
}

// Every kind of result, in completion order, with output shown: ignored
// tests count as skipped but get no element, a time-limit failure never
// carries output, and names and messages are escaped for attributes.
void reports_every_result_kind() {
    // The outputs hold what XML finds hard: a CDATA end mark, a control byte and the start of a
    // processing instruction. "never" is given to the slow test to prove that its output is left
    // out even with output shown.
    const std::string text = play(
        true,
        {
            completed("pass::loud", TestKind::unit, ResultKind::ok, "a]]>b\n", 300ms),
            completed("pass::silent", TestKind::unit, ResultKind::ok, "", 1s),
            completed("fail::plain", TestKind::unit, ResultKind::failed, "bad \x01\n"),
            completed("fail::quiet", TestKind::unit, ResultKind::failed),
            completed("fail::noted", TestKind::unit, ResultKind::failed_with_message, "<?out", {},
                      "expected \"bang\" <in> 'boom'\nsee & fix"),
            completed("ignored::one", TestKind::unit, ResultKind::ignored),
            completed("slow", TestKind::integration, ResultKind::time_limit_exceeded, "never", 61s),
            completed("docs/a&b.md - ex", TestKind::documentation, ResultKind::ok),
        });
    // Of 8 tests, 4 fail (plain, quiet, noted and slow) and 1 is skipped, so there are only 7
    // testcase elements. The end mark in "a]]>b" is split over two CDATA sections, as it would
    // otherwise close the first one early. A line break becomes a character reference outside
    // CDATA, where references are not read; in the message attribute, a raw one would be read back
    // as a space.
    const std::string expected =
        std::string(declaration) +
        "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
        "failures=\"4\" tests=\"8\" skipped=\"1\" >"
        "<testcase classname=\"pass\" name=\"loud\" time=\"0.3\"><system-out>"
        "<![CDATA[a]]]]><![CDATA[>b]]>&#xA;<![CDATA[]]></system-out></testcase>"
        "<testcase classname=\"pass\" name=\"silent\" time=\"1\"/>"
        "<testcase classname=\"fail\" name=\"plain\" time=\"0\"><failure type=\"assert\"/>"
        "<system-out><![CDATA[bad \\u0001]]>&#xA;<![CDATA[]]></system-out></testcase>"
        "<testcase classname=\"fail\" name=\"quiet\" time=\"0\"><failure type=\"assert\"/>"
        "</testcase>"
        "<testcase classname=\"fail\" name=\"noted\" time=\"0\"><failure message=\"expected "
        "&quot;bang&quot; &lt;in&gt; &apos;boom&apos;&#xA;see &amp; fix\" type=\"assert\"/>"
        "<system-out><![CDATA[<]]><![CDATA[?out]]></system-out></testcase>"
        "<testcase classname=\"integration\" name=\"slow\" time=\"61\">"
        "<failure type=\"timeout\"/></testcase>"
        "<testcase classname=\"docs/a&amp;b.md\" name=\"ex\" time=\"0\"/>"
        "<system-out/><system-err/></testsuite></testsuites>\n";
    assert_eq(text, expected);
    // The comparison above only shows that the report equals the text typed here; a real parser
    // also shows that this text is well-formed XML. The schema is not checked at this point.
    report_tools::xmllint("junit_every_kind", text);
}

void reports_an_empty_run() {
    // Without results the report is still a complete document, with zero counts and the two empty
    // output elements.
    assert_eq(play(false, {}), std::string(declaration) +
                                   "<testsuites><testsuite name=\"test\" package=\"test\" "
                                   "id=\"0\" errors=\"0\" failures=\"0\" tests=\"0\" "
                                   "skipped=\"0\" ><system-out/><system-err/></testsuite>"
                                   "</testsuites>\n");
}

// Tests run from this table alone, so a new function must be listed here as well.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(names_classes_by_test_kind),
    TEST_RUNNER_UNIT_TEST(a_top_level_test_is_told_from_every_namespace),
    TEST_RUNNER_UNIT_TEST(reports_three_passing_tests_on_one_line),
    TEST_RUNNER_UNIT_TEST(reports_every_result_kind),
    TEST_RUNNER_UNIT_TEST(reports_an_empty_run),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
