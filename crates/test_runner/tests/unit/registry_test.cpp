// Tests registered where they are declared, seen from outside: executables
// built from several translation units and a static library list every
// test, in name order whatever the link order, each with the span of its
// name in its source file.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using test_runner::assert_eq;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::run_process;

ProcessResult json_listing(const std::string& executable) {
    ProcessOptions options;
    options.env = {{"TEST_ALLOW_UNSTABLE", "1"}};
    return run_process(executable, {"-U", "unstable-options", "--list", "--format", "json"},
                       options);
}

std::vector<std::string> source_lines(const std::string& relative_path) {
    std::ifstream in(std::string(SOURCE_ROOT) + "/" + relative_path);
    TEST_RUNNER_ASSERT(in.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The text a discovered span covers, or a note on why it covers none.
std::string spanned_text(const std::string& path, std::size_t line, std::size_t start,
                         std::size_t end_line, std::size_t end) {
    const std::vector<std::string> lines = source_lines(path);
    if (line != end_line || line == 0 || line > lines.size() || start == 0 || end < start) {
        return "no single-line span";
    }
    return lines[line - 1].substr(start - 1, end - start);
}

TEST_RUNNER_TEST(every_layout_reports_the_span_of_the_name) {
    const ProcessResult result = json_listing(REGISTRY_FIXTURE_PATH);
    assert_eq(result.status, 0);
    const std::regex discovered(
        R"re("name": "([^"]*)".*"source_path": "([^"]*)", "start_line": (\d+), "start_col": (\d+), "end_line": (\d+), "end_col": (\d+) \})re");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), discovered);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string name = m[1];
        TEST_RUNNER_CONTEXT("test ", name, " at ", m[2].str(), ":", m[3].str(), ":", m[4].str());
        assert_eq(spanned_text(m[2], std::stoul(m[3]), std::stoul(m[4]), std::stoul(m[5]),
                               std::stoul(m[6])),
                  name);
        names.push_back(name);
    }
    // Two translation units and the library linked whole, in name order.
    assert_eq(names, std::vector<std::string>{
                         "another_unit_passes",
                         "from_a_static_library",
                         "registered_ignored",
                         "registered_integration",
                         "registered_on_one_line",
                         "registered_should_fail",
                         "registered_test_whose_name_is_too_long_to_share_its_line_with_the_"
                         "macro_that_declares_it",
                     });
}

TEST_RUNNER_TEST(link_order_does_not_change_the_listing) {
    const ProcessResult forward = json_listing(REGISTRY_FIXTURE_PATH);
    const ProcessResult reversed = json_listing(REGISTRY_FIXTURE_REVERSED_PATH);
    assert_eq(reversed.status, 0);
    assert_eq(reversed.out, forward.out);
}

TEST_RUNNER_TEST(declared_options_reach_the_run) {
    const ProcessResult result = run_process(REGISTRY_FIXTURE_PATH, {"--test-threads", "1"});
    assert_eq(result.status, 0);
    for (const char* line : {"test registered_ignored ... ignored, waits for a fix\n",
                             "test registered_should_fail - should fail ... ok\n",
                             "test result: ok. 6 passed; 0 failed; 1 ignored; 0 measured; 0 "
                             "filtered out;"}) {
        TEST_RUNNER_CONTEXT("stdout: ", result.out);
        TEST_RUNNER_ASSERT(result.out.find(line) != std::string::npos);
    }
}

TEST_RUNNER_TEST(a_name_declared_twice_is_an_error) {
    const ProcessResult result = run_process(REGISTRY_FIXTURE_DUPLICATE_PATH, {"--list"});
    const auto where = [](const std::string& file, const std::string& declared) {
        const std::string path = REGISTRY_SOURCE_DIR "/" + file;
        const std::vector<std::string> lines = source_lines(path);
        const auto declaration =
            std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.starts_with(declared); });
        TEST_RUNNER_ASSERT(declaration != lines.end());
        return path + ":" + std::to_string(declaration - lines.begin() + 1) + ":18";
    };
    assert_eq(result.err,
              test_support::as_printed(
                  "error: the test name `registered_ignored` is declared twice, at " +
                  where("duplicate.cpp", "TEST_RUNNER_TEST(registered_ignored)") + " and at " +
                  where("first_tests.cpp", "TEST_RUNNER_TEST(registered_ignored,") + "\n"));
    assert_eq(result.out, std::string());
    assert_eq(result.status, 101);
}

// Tests declared in a header register in every file that includes it, and
// are still one test each: listed and run once.
TEST_RUNNER_TEST(a_test_in_a_header_two_files_include_is_one_test) {
    const ProcessResult listed = run_process(REGISTRY_FIXTURE_INCLUDED_PATH, {"--list"});
    assert_eq(listed.err, std::string());
    assert_eq(listed.out,
              std::string("registered_ignored: test\n"
                          "registered_on_one_line: test\n"
                          "registered_should_fail: test\n"
                          "registered_test_whose_name_is_too_long_to_share_its_line_with_the_"
                          "macro_that_declares_it: test\n"
                          "\n4 tests, 0 benchmarks\n"));
    const ProcessResult run = run_process(REGISTRY_FIXTURE_INCLUDED_PATH, {});
    TEST_RUNNER_CONTEXT("stdout: ", run.out);
    TEST_RUNNER_ASSERT(run.out.find("test result: ok. 3 passed; 0 failed; 1 ignored;") !=
                       std::string::npos);
    assert_eq(run.status, 0);
}

// A table handed to the entry call names a test twice: refused the same way,
// whatever the run would have been (isolated, it would never end; in one
// process, the test would run and count twice).
TEST_RUNNER_TEST(a_static_table_naming_a_test_twice_is_an_error) {
    const std::string expected =
        "error: the test name `b_twice` is declared twice, at duplicate_table_fixture.cpp:1:5 and "
        "at duplicate_table_fixture.cpp:3:5\n";
    for (const char* isolate : {"0", "1"}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, {"--list"}, {"--exact", "a_once"}}) {
            ProcessOptions options;
            options.env = {{"TEST_ISOLATE", isolate}};
            const ProcessResult result =
                run_process(DUPLICATE_TABLE_FIXTURE_PATH, args, options, std::chrono::seconds(30));
            TEST_RUNNER_CONTEXT("TEST_ISOLATE=", isolate, " args: ", args.size());
            assert_eq(result.err, expected);
            assert_eq(result.out, std::string());
            assert_eq(result.status, 101);
        }
    }
}

}  // namespace

// Descriptors name their file relative to the build's root, worked out at
// compile time; a file outside the root, or a build without one, keeps the
// compiler's path.
TEST_RUNNER_TEST(source_paths_are_relative_to_the_root) {
    using test_runner::detail::relative_to_root;
    struct Case {
        std::string_view file;
        std::string_view root;
        std::string_view expected;
    };
    static constexpr Case cases[] = {
        {"/src/project/tests/a.cpp", "/src/project", "tests/a.cpp"},
        {"/src/project/tests/a.cpp", "/src/project/", "tests/a.cpp"},
        {"/src/project2/a.cpp", "/src/project", "/src/project2/a.cpp"},
        {"/elsewhere/a.cpp", "/src/project", "/elsewhere/a.cpp"},
        {"tests/a.cpp", "", "tests/a.cpp"},
        {"/src/project", "/src/project", "/src/project"},
    };
    for (const Case& c : cases) {
        assert_eq(relative_to_root(c.file, c.root), c.expected);
    }
    static_assert(relative_to_root("/r/x.cpp", "/r") == "x.cpp", "worked out at compile time");
}
