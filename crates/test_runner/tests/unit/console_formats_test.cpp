// The pretty and terse formats fed events directly: the cases a fixture run
// does not reach (long terse lines, colour roles, sections without output).

#include <string>

#include "events/recorder.hpp"
#include "formats/console_text.hpp"
#include "formats/pretty.hpp"
#include "formats/terse.hpp"
#include "test_runner/table.hpp"

namespace {

using test_runner::assert_eq;
using test_runner::CompletedTest;
using test_runner::ResultKind;
using test_runner::TestDescriptor;

// `name` is only a view, so the caller must keep its characters alive while the descriptor is in
// use. String literals do so by themselves; names built at run time need storage that outlasts the
// run.
TestDescriptor named(std::string_view name) {
    return TestDescriptor{
        .name = name, .source_file = "t.cpp", .kind = test_runner::TestKind::unit};
}

// Plays `results` through the runner's event layer as a run of that many
// tests and returns what the format wrote.
std::string feed(test_runner::Reporter& format, test_runner::StringSink& sink,
                 const std::vector<CompletedTest>& results) {
    test_runner::RunRecorder events(format);
    // The first value is the count the format announces, such as "running 90 tests".
    events.run_started({results.size(), std::nullopt, 1, 0, std::nullopt});
    // Each test finishes before the next one starts, so the results reach the format in the order
    // of the vector.
    for (const CompletedTest& test : results) {
        events.test_started(test.desc);
        events.test_finished(test);
    }
    events.run_finished(std::chrono::nanoseconds(0));
    // `sink` must be the one `format` was built on. Its text accumulates, so each run needs a
    // fresh sink.
    return sink.text;
}

// Cuts at the newline before the summary, so expected texts end just short of it. Without a
// summary, `find` gives npos and the whole text comes back.
std::string without_summary(const std::string& text) {
    return text.substr(0, text.find("\ntest result: "));
}

void terse_ends_a_full_line_with_progress() {
    // The descriptors view these strings, so the vector is filled completely before any view is
    // taken: growing it later could move the characters of short strings.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 0; i < 90; ++i) {
            n.push_back("t" + std::to_string(i));
        }
        return n;
    }();
    std::vector<CompletedTest> results;
    for (const std::string& name : names) {
        results.push_back({named(name), {ResultKind::ok, {}}, std::nullopt, {}});
    }
    test_runner::StringSink sink;
    test_runner::TerseReporter terse(sink, {}, false);
    assert_eq(without_summary(feed(terse, sink, results)),
              "\nrunning 90 tests\n" + std::string(87, '.') + " 87/90\n...");
}

// The failure of b closes the line of dots with the count so far, " 1/4". The failure of c already
// starts on a fresh line, so no second count appears.
void terse_failure_after_results_starts_a_new_line() {
    test_runner::StringSink sink;
    test_runner::TerseReporter terse(sink, {}, false);
    const std::string text = feed(terse, sink,
                                  {{named("a"), {ResultKind::ok, {}}, std::nullopt, {}},
                                   {named("b"), {ResultKind::failed, {}}, std::nullopt, "out\n"},
                                   {named("c"), {ResultKind::failed, {}}, std::nullopt, {}},
                                   {named("d"), {ResultKind::ignored, {}}, std::nullopt, {}}});
    // Only b has output and gets a block, while c appears just in the list of names. The newline
    // that opens the section ends the line holding "i", so no blank line separates them.
    assert_eq(without_summary(text),
              std::string("\nrunning 4 tests\n. 1/4\nb --- FAILED\nc --- FAILED\ni\n"
                          "failures:\n\n---- b stdout ----\nout\n\n\nfailures:\n    b\n    c\n"));
}

void pretty_paints_only_the_result_words() {
    test_runner::Palette palette;
    // Visible markers in place of escape codes let the expected text show which role paints each
    // word and where the paint stops.
    palette.start = {"<ok>", "<failed>", "<ignored>", "<bench>", "<warn>", "<critical>"};
    palette.reset = "</>";
    test_runner::TimeOptions times;  // unit tests: warn 50 ms, critical 100 ms
    test_runner::StringSink sink;
    test_runner::PrettyReporter pretty(sink, palette, 2, false, times);
    using std::chrono::milliseconds;
    TestDescriptor ignored = named("i");
    ignored.ignore_message = "slow";
    // The durations sit exactly on the limits, which count as reached: 50 ms is painted as a
    // warning and 100 ms as critical, while 1 ms stays unpainted.
    const std::string text =
        feed(pretty, sink,
             {{named("a"), {ResultKind::ok, {}}, milliseconds(1), {}},
              {named("b"), {ResultKind::ok, {}}, milliseconds(50), {}},
              {named("c"), {ResultKind::time_limit_exceeded, {}}, milliseconds(100), {}},
              {ignored, {ResultKind::ignored, {}}, std::nullopt, {}}});
    // The test over its time limit has a section of its own. It has no output, so the section's
    // title is followed directly by the title of the name list.
    assert_eq(
        without_summary(text),
        std::string("\nrunning 4 tests\n"
                    "test a ... <ok>ok</> <0.001s>\n"
                    "test b ... <ok>ok</><warn> <0.050s></>\n"
                    "test c ... <failed>FAILED (time limit exceeded)</><critical> <0.100s></>\n"
                    "test i ... <ignored>ignored, slow</>\n"
                    "\nfailures (time limit exceeded):\n\nfailures (time limit exceeded):\n"
                    "    c\n"));
    // A test over its time limit counts as failed here, next to the two that passed.
    const std::string summary = "\ntest result: <failed>FAILED</>. 2 passed; 1 failed; 1 ignored";
    assert_eq(text.substr(text.find("\ntest result: "), summary.size()), summary);
}

// A benchmark's line carries its measurements and counts as measured.
void benchmarks_show_measurements() {
    using std::chrono::nanoseconds;
    // The 9000 ns given last appears in neither format's line.
    test_runner::TestResult bench(
        ResultKind::bench, {},
        test_runner::BenchMeasurement{nanoseconds(1200), nanoseconds(35), 12.5, nanoseconds(9000)});
    const std::vector<CompletedTest> results{{named("b"), bench, std::nullopt, {}},
                                             {named("a"), {ResultKind::ok, {}}, std::nullopt, {}}};
    test_runner::StringSink pretty_sink;
    test_runner::PrettyReporter pretty(pretty_sink, {}, 2, false, std::nullopt);
    const std::string pretty_text = feed(pretty, pretty_sink, results);
    assert_eq(without_summary(pretty_text),
              std::string("\nrunning 2 tests\ntest b ... bench: median 1200 ns, deviation 35 ns, "
                          "12.5 MiB/s\ntest a ... ok\n"));
    const std::string counts = "1 passed; 0 failed; 0 ignored; 1 measured;";
    // Adding 4 skips "ok. " itself, leaving the counts. The result line "test a ... ok" has no
    // full stop, so the search cannot stop there.
    assert_eq(pretty_text.substr(pretty_text.find("ok. ") + 4, counts.size()), counts);

    test_runner::StringSink terse_sink;
    test_runner::TerseReporter terse(terse_sink, {}, false);
    // The benchmark takes a whole line without its name, and the dot for a follows on the next
    // line.
    assert_eq(
        without_summary(feed(terse, terse_sink, results)),
        std::string("\nrunning 2 tests\nbench: median 1200 ns, deviation 35 ns, 12.5 MiB/s\n."));
}

void special_modes_label_the_name() {
    TestDescriptor test = named("t");
    test.should_fail = {test_runner::ShouldFailMode::yes, {}};
    assert_eq(test_runner::name_prefix(test), std::string("test t - should fail ... "));
    // Each mode is cleared before the next is set, so every label is checked alone.
    test.should_fail = {};
    test.compile_fail = true;
    assert_eq(test_runner::name_prefix(test), std::string("test t - compile fail ... "));
    test.compile_fail = false;
    test.no_run = true;
    assert_eq(test_runner::name_prefix(test), std::string("test t - compile ... "));
    // An ignored test keeps the plain prefix.
    test.ignore = true;
    // `no_run` is still set, so this shows that `ignore` takes precedence over the "compile"
    // label.
    assert_eq(test_runner::name_prefix(test), std::string("test t ... "));
}

// The entries are given unsorted and only alpha has output, so one block is expected, then all
// three names in order. The byte 0xFF is never valid in UTF-8 and comes out as U+FFFD, the bytes
// EF BF BD.
void sections_show_output_blocks_then_sorted_names() {
    test_runner::StringSink sink;
    test_runner::write_section(sink, "successes",
                               {{"zeta", ""}, {"alpha", "bad \xff byte\n"}, {"mid", ""}});
    assert_eq(sink.text,
              std::string("\nsuccesses:\n\n---- alpha stdout ----\nbad \xEF\xBF\xBD byte\n"
                          "\n\nsuccesses:\n    alpha\n    mid\n    zeta\n"));
}

// A new test function runs only once it is listed here, since this table is all that `main` hands
// to the runner.
constexpr TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(terse_ends_a_full_line_with_progress),
    TEST_RUNNER_UNIT_TEST(terse_failure_after_results_starts_a_new_line),
    TEST_RUNNER_UNIT_TEST(pretty_paints_only_the_result_words),
    TEST_RUNNER_UNIT_TEST(benchmarks_show_measurements),
    TEST_RUNNER_UNIT_TEST(special_modes_label_the_name),
    TEST_RUNNER_UNIT_TEST(sections_show_output_blocks_then_sorted_names),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
