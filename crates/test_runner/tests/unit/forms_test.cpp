// The declaration forms beyond TEST_RUNNER_TEST, seen from outside through
// the forms fixture: every case, type and fixture test is a test of its own
// that lists, filters, runs, reports and is discovered by CTest by its full
// name; tags select.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "test_runner/retries.hpp"
#include "test_runner/test_runner.hpp"
#include "test_runner/time_limit.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessResult;
using test_support::run_process;
using test_support::with_env;

// The full names in the order the fixture lists them, uppercase before lowercase. The comparisons
// are of whole vectors, so the order counts as well as the contents. A test added to the fixture
// has to be entered here at its sorted place, and the totals written out in the tests below change
// with it.
const std::vector<std::string> all_tests = {
    "Cache::reads_a_row",
    "CountedSuite::sets_up_once_a",
    "CountedSuite::sets_up_once_b",
    "CountedSuite::sets_up_once_c",
    "FailingTearDown::fails_twice",
    "NoDatabase::reads_a_row",
    "NoDatabase::writes_a_row",
    "TempFile::fails_with_its_file_open",
    "TempFile::writes_to_its_file",
    "adds_up::<double>",
    "adds_up::<int>",
    "adds_up::<long>",
    "ledger::audit::balances",
    "ledger::opens",
    "parses_money::both",
    "parses_money::cents",
    "parses_money::rounding",
    "parses_money::units",
    "parses_money::zero",
    "scales::<double>",
    "scales::<int>",
    "vault::opens",
    "words::adds_two_numbers_as_written",
};

// The names of a plain listing, in its order.
std::vector<std::string> listed(const ProcessResult& result) {
    std::vector<std::string> names;
    // A dot does not match a newline, so a match stays within one line. The newline right after
    // "test" leaves out lines that end in tags, such as "test [db]", and the totals line has no ":
    // test" to match.
    const std::regex line("(.+): test\n");
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// Takes the names by value, so all_tests stays whole for the next case, and keeps the order of
// those that remain. A dropped name that is not in the list is ignored.
std::vector<std::string> without(std::vector<std::string> names,
                                 const std::vector<std::string>& dropped) {
    std::erase_if(names, [&](const std::string& name) {
        return std::find(dropped.begin(), dropped.end(), name) != dropped.end();
    });
    return names;
}

TEST_RUNNER_TEST(every_case_type_and_fixture_test_is_listed_by_its_full_name) {
    const ProcessResult result = run_process(FORMS_FIXTURE_PATH, {"--list"});
    assert_eq(result.status, 0);
    assert_eq(listed(result), all_tests);
    // The leading newline ties the count to the start of its line, so "123 tests" would not pass
    // for "23 tests".
    TEST_RUNNER_ASSERT(result.out.ends_with("\n23 tests, 0 benchmarks\n"));
}

// Tags combine with the name filters, and a listing honours both.
TEST_RUNNER_TEST(filters_and_tags_select_among_the_declared_tests) {
    struct Case {
        const char* tags;  // TEST_TAGS, when set
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // A comma asks for all its tags and `-` excludes one: with "db,-slow",
    // NoDatabase::writes_a_row has db but also slow, which leaves NoDatabase::reads_a_row. An
    // empty TEST_TAGS filters nothing, and a tag no test has gives an empty listing that still
    // ends with status 0. The expected names stand in listing order, whatever the order of the
    // filters.
    const std::vector<Case> cases = {
        {nullptr,
         {"parses_money::"},
         {"parses_money::both", "parses_money::cents", "parses_money::rounding",
          "parses_money::units", "parses_money::zero"}},
        {nullptr, {"--exact", "adds_up::<long>"}, {"adds_up::<long>"}},
        {nullptr, {"opens"}, {"ledger::opens", "vault::opens"}},
        {"-slow", {}, without(all_tests, {"ledger::opens", "NoDatabase::writes_a_row"})},
        {"slow", {}, {"NoDatabase::writes_a_row", "ledger::opens"}},
        {"db,-slow", {}, {"NoDatabase::reads_a_row"}},
        {"slow,db", {}, {"NoDatabase::writes_a_row"}},
        {"slow", {"ledger"}, {"ledger::opens"}},
        {"slow", {"--skip", "row"}, {"ledger::opens"}},
        {"", {"vault"}, {"vault::opens"}},
        {"nothing_has_this", {}, {}},
        {"math", {}, {"scales::<double>", "scales::<int>"}},
        // Alternatives: a test matching any of them.
        {"db,-slow|slow,-db", {}, {"NoDatabase::reads_a_row", "ledger::opens"}},
        {"nothing_has_this|db", {}, {"NoDatabase::reads_a_row", "NoDatabase::writes_a_row"}},
        // The command line's tags, each --tags an alternative, win over TEST_TAGS.
        {nullptr, {"--tags", "slow,db"}, {"NoDatabase::writes_a_row"}},
        {nullptr,
         {"--tags", "db,-slow", "--tags", "slow,-db"},
         {"NoDatabase::reads_a_row", "ledger::opens"}},
        {"db",
         {"--tags", "-db"},
         without(all_tests, {"NoDatabase::reads_a_row", "NoDatabase::writes_a_row"})},
        {nullptr, {"--tags", "slow", "ledger"}, {"ledger::opens"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Put in front of the case's own arguments, on a copy, since the cases are const.
        args.insert(args.begin(), "--list");
        TEST_RUNNER_CONTEXT("TEST_TAGS=", c.tags ? c.tags : "(unset)", ", arguments ",
                            test_runner::display(args));
        // A null pointer leaves TEST_TAGS out of the settings passed, while "" sets it to an empty
        // value; the two are separate cases.
        const ProcessResult result =
            c.tags ? run_process(FORMS_FIXTURE_PATH, args, with_env({{"TEST_TAGS", c.tags}}))
                   : run_process(FORMS_FIXTURE_PATH, args);
        assert_eq(result.status, 0);
        assert_eq(listed(result), c.expected);
    }
}

TEST_RUNNER_TEST(a_malformed_tag_filter_stops_listings_and_runs) {
    // The tail shared by both error messages. It ends with the newline, and the whole of stderr is
    // compared, so nothing may follow it.
    const std::string rule =
        "should be tags separated by commas, each one optionally preceded by `-`, and "
        "alternatives separated by `|` (a tag is made of letters, digits and `_.:/+-` and does "
        "not begin with `-`).\n";
    // An empty tag at the start, the end or the middle, a lone `-`, characters no tag may have,
    // and an empty alternative on either side or between two bars. In "--slow" the first `-`
    // negates, which leaves a tag that begins with `-`. A wholly empty value is not among them,
    // because the filter test above accepts it.
    for (const char* value :
         {",slow", "slow,", "-", "sl ow", "slow;db", "--slow", "a,,b", "a|", "|a", "a||b"}) {
        // A listing and a run must both stop before they print anything to stdout.
        for (const char* mode : {"--list", "--test-threads=1"}) {
            TEST_RUNNER_CONTEXT("TEST_TAGS=", value, " ", mode);
            const ProcessResult result =
                run_process(FORMS_FIXTURE_PATH, {mode}, with_env({{"TEST_TAGS", value}}));
            assert_eq(result.out, std::string());
            assert_eq(result.err, std::string("error: TEST_TAGS is `") + value + "`, " + rule);
            assert_eq(result.status, 101);
            // The same value from the command line gives the same rule; the message differs just
            // in naming --tags as the source.
            const ProcessResult given = run_process(FORMS_FIXTURE_PATH, {mode, "--tags", value});
            assert_eq(given.out, std::string());
            assert_eq(given.err, std::string("error: --tags is `") + value + "`, " + rule);
            assert_eq(given.status, 101);
        }
    }
}

// A listing shows each test's tags when asked, and only then.
TEST_RUNNER_TEST(a_listing_shows_tags_when_asked) {
    const ProcessResult plain = run_process(FORMS_FIXTURE_PATH, {"--list", "NoDatabase::"});
    assert_eq(
        plain.out,
        std::string("NoDatabase::reads_a_row: test\nNoDatabase::writes_a_row: test\n\n2 tests, "
                    "0 benchmarks\n"));
    // A test without tags gets no brackets, not even empty ones. The CountedSuite test comes first
    // although its filter is given last, since the listing keeps its own order.
    const ProcessResult tagged =
        run_process(FORMS_FIXTURE_PATH,
                    {"--list", "--show-tags", "NoDatabase::", "CountedSuite::sets_up_once_a"});
    assert_eq(tagged.out,
              std::string("CountedSuite::sets_up_once_a: test\nNoDatabase::reads_a_row: test [db]\n"
                          "NoDatabase::writes_a_row: test [db, slow]\n\n3 tests, 0 benchmarks\n"));
    assert_eq(tagged.status, 0);
    const ProcessResult json =
        run_process(FORMS_FIXTURE_PATH,
                    {"--list", "--show-tags", "--exact", "NoDatabase::writes_a_row", "-U",
                     "unstable-options", "--format", "json"},
                    with_env({{"TEST_ALLOW_UNSTABLE", "1"}}));
    TEST_RUNNER_CONTEXT("stdout: ", json.out);
    // The closing brace in the searched text requires the tags to be the last field of the entry.
    TEST_RUNNER_ASSERT(json.out.find(R"(, "tags": ["db", "slow"] })") != std::string::npos);
}

TEST_RUNNER_TEST(one_case_of_a_table_runs_alone_and_fails_alone) {
    const ProcessResult one = run_process(FORMS_FIXTURE_PATH, {"--exact", "adds_up::<long>"});
    assert_eq(one.status, 0);
    TEST_RUNNER_CONTEXT("stdout: ", one.out);
    TEST_RUNNER_ASSERT(one.out.find("running 1 test\ntest adds_up::<long> ... ok\n") !=
                       std::string::npos);

    // The filter selects the five cases of the table. One of them fails, so the summary reads 4
    // passed and 1 failed, and the status is 101.
    const ProcessResult table = run_process(FORMS_FIXTURE_PATH, {"parses_money::"});
    assert_eq(table.status, 101);
    TEST_RUNNER_CONTEXT("stdout: ", table.out);
    TEST_RUNNER_ASSERT(table.out.find("\nfailures:\n    parses_money::rounding\n\ntest result: "
                                      "FAILED. 4 passed; 1 failed;") != std::string::npos);
    // The two values compared in the failing case are reported along with its name.
    TEST_RUNNER_ASSERT(table.out.find("  left: 99\n right: 100\n") != std::string::npos);
}

// The fixtures' set-up and tear-down run around every body, failed or not;
// the suite's set-up once, its failure failing each test of its fixture.
TEST_RUNNER_TEST(fixtures_set_up_and_tear_down_around_each_test) {
    // No filter is given, so all 23 tests run: 18 pass and 5 fail. The paths read from stdout
    // further down include one printed by a test that passes, and --nocapture is there to let such
    // output through.
    const ProcessResult result = run_process(FORMS_FIXTURE_PATH, {"--nocapture"});
    assert_eq(result.status, 101);
    TEST_RUNNER_CONTEXT("stdout: ", result.out, "\nstderr: ", result.err);
    TEST_RUNNER_ASSERT(
        result.out.find(
            "\nfailures:\n    FailingTearDown::fails_twice\n    NoDatabase::reads_a_row\n"
            "    NoDatabase::writes_a_row\n    TempFile::fails_with_its_file_open\n"
            "    parses_money::rounding\n\ntest result: FAILED. 18 passed; 5 "
            "failed;") != std::string::npos);
    // The first text joins both messages, so the failure of the body must be reported directly
    // before that of the tear-down, and neither may replace the other. The other two ask for a
    // failure report under each NoDatabase test's own name.
    for (const char* failure : {"the body failed\ntear_down failed: the tear-down failed\n",
                                "'NoDatabase::reads_a_row' (", "'NoDatabase::writes_a_row' ("}) {
        TEST_RUNNER_ASSERT(result.err.find(failure) != std::string::npos);
    }
    // The first and the last occurrence differ when the message is there at least twice. A single
    // one gives equal positions, and a missing one gives npos on both sides, so either fails the
    // check.
    TEST_RUNNER_ASSERT(result.err.find("no database to connect to\n") !=
                       result.err.rfind("no database to connect to\n"));

    // One file per fixture test, removed after the passing and the failing one.
    const std::regex opened("temp file: ([^\n]+)\n");
    std::vector<std::string> files;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), opened);
         it != std::sregex_iterator(); ++it) {
        files.push_back((*it)[1]);
    }
    // Checked before the loop, which would pass without testing anything if no path had been
    // found.
    assert_eq(files.size(), std::size_t{2});
    for (const std::string& file : files) {
        TEST_RUNNER_CONTEXT("file ", file);
        TEST_RUNNER_ASSERT(!std::filesystem::exists(file));
    }
}

// Every test of a declaration spans the declared name.
TEST_RUNNER_TEST(each_case_spans_the_name_of_its_declaration) {
    const ProcessResult result =
        run_process(FORMS_FIXTURE_PATH, {"-U", "unstable-options", "--list", "--format", "json"},
                    with_env({{"TEST_ALLOW_UNSTABLE", "1"}}));
    assert_eq(result.status, 0);
    // The raw string has a delimiter of its own because the pattern contains `)"`, which would end
    // a plain one. The pattern ends with the brace right after end_col, so it fits entries listed
    // without tags.
    const std::regex discovered(
        R"re("name": "([^"]*)".*"source_path": "([^"]*)", "start_line": (\d+), "start_col": (\d+), "end_line": (\d+), "end_col": (\d+) \})re");
    // Counts the entries matched. The comparison after the loop fails if the pattern misses some
    // of them, or all.
    std::size_t count = 0;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), discovered);
         it != std::sregex_iterator(); ++it, ++count) {
        const std::smatch& m = *it;
        std::string name = m[1];
        // The declared name: no suite or fixture before it, no case after it.
        const std::size_t case_at = name.find("::");
        // This name is derived from a quoted description, so the source holds the string with its
        // quotes, spaces and comma. It has to be handled first, since cutting at "::" would leave
        // "words".
        if (name == "words::adds_two_numbers_as_written") {
            name = "\"adds two numbers, as written\"";  // the string as written
        } else if (name.starts_with("vault::") || name.starts_with("ledger::") ||
                   (name[0] >= 'A' && name[0] <= 'Z')) {
            // For a suite or a fixture the declared name is the last part:
            // "ledger::audit::balances" becomes "balances". A capital first letter is what tells a
            // fixture here, so a table named with one would be cut wrongly.
            name = name.substr(name.rfind("::") + 2);
        } else if (case_at != std::string::npos) {
            // For a table or a typed test the declared name is the first part: "adds_up::<long>"
            // becomes "adds_up", so all its cases point at the same place.
            name = name.substr(0, case_at);
        }
        TEST_RUNNER_CONTEXT("test ", m[1].str());
        // A path the compiler was given relative to the build directory
        // still names the file from the repository root after its `../`s.
        std::string path = m[2];
        while (path.starts_with("../")) {
            path.erase(0, 3);
        }
        const std::string source = test_support::read_file(std::string(SOURCE_ROOT) + "/" + path);
        std::vector<std::string> lines;
        // Splits the source into lines without their newlines. At the last line find gives npos,
        // which min turns into the size: "a\nb" gives "a" and "b", then at is 4, past the size of
        // 3, and the loop ends.
        for (std::size_t at = 0; at <= source.size();) {
            const std::size_t end = std::min(source.find('\n', at), source.size());
            lines.push_back(source.substr(at, end - at));
            at = end + 1;
        }
        const std::size_t line = std::stoul(m[3]);
        const std::size_t start = std::stoul(m[4]);
        // The name must begin and end on one line, because the text is cut from a single line
        // below.
        assert_eq(m[5].str(), m[3].str());
        // Lines count from 1, so this has to hold before line - 1 is used as an index.
        TEST_RUNNER_ASSERT(line >= 1 && line <= lines.size());
        // Columns also count from 1 and the end is exclusive: start 5 and end 12 cut substr(4, 7),
        // the seven characters of "adds_up".
        assert_eq(lines[line - 1].substr(start - 1, std::stoul(m[6]) - start), name);
    }
    assert_eq(count, all_tests.size());
}

}  // namespace

namespace {

// The discovery script run on the forms fixture as a build runs it, into a
// directory of its own, for ctest to read there.
struct Discovered {
    // Holds the generated test file, so the object has to live as long as ctest is run on it.
    test_support::TempDir dir;

    // Runs the script once, and a failing script fails the test that creates the object. CMake
    // wants the -D definitions before -P. The output is named CTestTestfile.cmake because that is
    // the file ctest looks for in its test directory.
    Discovered() {
        const ProcessResult result = run_process(
            CMAKE_COMMAND_PATH,
            {"-D", "TEST_EXECUTABLE=" FORMS_FIXTURE_PATH, "-D", "TEST_EXECUTOR=", "-D",
             "TEST_PREFIX=forms.", "-D", "TEST_EXTRA_ARGS=", "-D",
             "TEST_WORKING_DIRECTORY=" + dir.path(), "-D", "TEST_PROPERTIES=", "-D",
             "DISCOVERY_TIMEOUT=30", "-D", "CTEST_FILE=" + dir.path() + "/CTestTestfile.cmake",
             "-P", DISCOVERY_SCRIPT_PATH});
        TEST_RUNNER_CONTEXT("stderr: ", result.err);
        assert_eq(result.status, 0);
    }

    // Puts the test directory in front of the caller's arguments. The status is left to the
    // caller, as a run with a failing test is expected to end badly.
    [[nodiscard]] ProcessResult ctest(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--test-dir", dir.path()});
        return run_process(CTEST_COMMAND_PATH, args);
    }
};

// "  Test  #3: forms.adds_up::<long>" lines of ctest -N, without the prefix.
std::vector<std::string> ctest_names(const ProcessResult& result) {
    std::vector<std::string> names;
    // The spaces before the number vary, since ctest pads it to align the list. The "forms."
    // prefix set at discovery stays outside the group, so the names compare directly with
    // all_tests.
    const std::regex line(R"(Test +#\d+: forms\.([^\n]+)\n)");
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

TEST_RUNNER_TEST(ctest_lists_every_case_and_selects_by_tag) {
    const Discovered discovered;
    // With -N ctest lists the tests and runs none.
    const ProcessResult all = discovered.ctest({"-N"});
    assert_eq(all.status, 0);
    assert_eq(ctest_names(all), all_tests);

    // Tags reach ctest as labels: -L keeps the tests whose label matches and -LE drops them, so
    // "-L db -LE slow" selects what "db,-slow" does in TEST_TAGS.
    const ProcessResult slow = discovered.ctest({"-N", "-L", "slow"});
    assert_eq(ctest_names(slow),
              std::vector<std::string>{"NoDatabase::writes_a_row", "ledger::opens"});
    const ProcessResult db_not_slow = discovered.ctest({"-N", "-L", "db", "-LE", "slow"});
    assert_eq(ctest_names(db_not_slow), std::vector<std::string>{"NoDatabase::reads_a_row"});

    // The labelled tests run, each by its full name.
    const ProcessResult run = discovered.ctest({"-L", "slow"});
    TEST_RUNNER_CONTEXT("ctest output: ", run.out);
    // Two tests are labelled slow. ledger::opens passes and NoDatabase::writes_a_row fails for
    // want of its database, hence 50% and 1 out of 2.
    TEST_RUNNER_ASSERT(run.out.find("50% tests passed, 1 tests failed out of 2") !=
                       std::string::npos);
    TEST_RUNNER_ASSERT(
        std::regex_search(run.out, std::regex(R"(forms\.NoDatabase::writes_a_row \(Failed\))")));
}

// A table's descriptor takes every option a declaration takes, those
// declared in headers of their own included.
TEST_RUNNER_TABLE_TEST(takes_every_option) {}
// Built as a constant expression, so the assertions below are checked when the file is compiled,
// and an option that gets lost breaks the build.
constexpr test_runner::TestDescriptor with_every_option =
    test_runner::with(TEST_RUNNER_DESCRIPTOR(takes_every_option), test_runner::retries(2),
                      test_runner::time_limit(std::chrono::milliseconds(1500)),
                      test_runner::ignore("later"), test_runner::TestKind::integration);
static_assert(with_every_option.retries == 2);
// The limit is kept in nanoseconds: 1500 ms times 1,000,000 is 1,500,000,000.
static_assert(with_every_option.time_limit_ns == 1'500'000'000);
static_assert(with_every_option.ignore && with_every_option.ignore_message == "later");
static_assert(with_every_option.kind == test_runner::TestKind::integration);

}  // namespace
