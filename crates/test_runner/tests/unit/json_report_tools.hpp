#pragma once

// Checks of the machine-readable reports: whole outputs compared with
// expected texts, then read by real parsers (jq for JSON, xmllint for XML)
// run as separate processes. Both tools are required: a missing one fails
// the test with a message naming the package to install.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "test_runner/assert.hpp"

namespace report_tools {

// Runs `executable` in report `format` with one thread and the unstable
// switch, and checks the output whole against `golden` (durations
// normalised), an empty standard error and the status; returns the raw
// output for the format's own parser check.
inline std::string run_report(std::string_view format, std::string_view golden,
                              const std::string& executable, const std::vector<std::string>& extra,
                              int status,
                              std::map<std::string, std::optional<std::string>> env = {}) {
    std::vector<std::string> args{"--test-threads",   "1",        "-U",
                                  "unstable-options", "--format", std::string(format)};
    args.insert(args.end(), extra.begin(), extra.end());
    env["TEST_ALLOW_UNSTABLE"] = "1";
    const auto result = test_support::run_process(executable, args, test_support::with_env(env));
    test_support::check_golden(golden, test_support::normalize_durations(result.out));
    test_runner::assert_eq(result.err, std::string());
    test_runner::assert_eq(result.status, status);
    return result.out;
}

// Runs jq with `args` over `input`, kept in a file named `tag`; fails unless
// jq exits with 0.
inline std::string jq(std::string_view tag, std::string_view input,
                      const std::vector<std::string>& args) {
    const std::string tool = test_support::require_tool("jq", "jq");
    const test_support::TempDir dir;
    const std::string file = dir.path() + "/" + std::string(tag);
    test_support::write_file(file, input);
    std::vector<std::string> all = args;
    all.push_back(file);
    const test_support::ProcessResult result = test_support::run_process(tool, all);
    if (result.status != 0) {
        test_runner::fail("jq rejected the JSON (status " + std::to_string(result.status) +
                          "): " + result.err + "\n--- input\n" + std::string(input));
    }
    return result.out;
}

// Fails unless every line of `stream` is one JSON object by itself.
inline void check_json_lines(std::string_view tag, std::string_view stream) {
    if (stream.empty() || stream.back() != '\n') {
        test_runner::fail("JSON stream does not end with a line break:\n" + std::string(stream));
    }
    std::size_t start = 0;
    std::size_t index = 0;
    while (start < stream.size()) {
        const std::size_t end = stream.find('\n', start);
        const std::string_view line = stream.substr(start, end - start);
        // One value per line, and it is an object: jq prints "object" once.
        const std::string kind =
            jq(std::string(tag) + "_" + std::to_string(index), line, {"-r", "type"});
        if (kind != "object\n") {
            test_runner::fail("line is not a single JSON object: " + std::string(line));
        }
        start = end + 1;
        ++index;
    }
}

// Fails unless `document` (kept in a file named `tag`) is well-formed XML;
// returns what xmllint printed for `args` (for example an --xpath query).
inline std::string xmllint(std::string_view tag, std::string_view document,
                           const std::vector<std::string>& args = {"--noout"}) {
    const std::string tool = test_support::require_tool("xmllint", "libxml2-utils");
    const test_support::TempDir dir;
    const std::string file = dir.path() + "/" + std::string(tag);
    test_support::write_file(file, document);
    std::vector<std::string> all = args;
    all.push_back(file);
    const test_support::ProcessResult result = test_support::run_process(tool, all);
    if (result.status != 0 || !result.err.empty()) {
        test_runner::fail("xmllint rejected the XML (status " + std::to_string(result.status) +
                          "): " + result.err + "\n--- document\n" + std::string(document));
    }
    return result.out;
}

// Fails unless `document` (kept in a file named `tag`) is valid by the
// project's JUnit schema, which describes exactly what the runner writes.
inline void check_junit_schema(std::string_view tag, std::string_view document) {
    const std::string tool = test_support::require_tool("xmllint", "libxml2-utils");
    const std::string schema = JUNIT_SCHEMA_PATH;
    const test_support::TempDir dir;
    const std::string file = dir.path() + "/" + std::string(tag);
    test_support::write_file(file, document);
    const test_support::ProcessResult result =
        test_support::run_process(tool, {"--noout", "--schema", schema, file});
    if (result.status != 0 || result.err != file + " validates\n") {
        test_runner::fail("the JUnit report is not valid by the schema: " + result.err +
                          "\n--- document\n" + std::string(document));
    }
}

}  // namespace report_tools
