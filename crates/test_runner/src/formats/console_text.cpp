/*
 * Builds the text that console formats print around and after the tests: the start line, name
 * prefixes, measurements, retry notes, lists of names and the closing summary. Some functions
 * return a piece for the caller to place. The write_ functions that take a sink put a whole block
 * together first and hand it over in a single write, without flushing. Nothing is kept between
 * calls, so each text depends on its arguments alone.
 */
#include "formats/console_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/json.hpp"
#include "text/numbers.hpp"
#include "text/utf8.hpp"

namespace test_runner {

std::string run_start_line(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
    std::string line =
        "\nrunning " + std::to_string(test_count) + (test_count == 1 ? " test" : " tests");
    if (shuffle_seed) {
        line += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
    }
    line += '\n';
    return line;
}

std::string timeout_line(std::string_view name) {
    return "test " + std::string(name) + " has been running for over " +
           std::to_string(timeout_notice_seconds) + " seconds\n";
}

std::string name_prefix(const TestDescriptor& test) {
    std::string_view mode;
    // An ignored test shows no mode, whatever else it is marked with. Otherwise the first match
    // wins: a should_fail test that is also no_run reads "should fail".
    if (!test.ignore) {
        if (test.should_fail.mode != ShouldFailMode::no) {
            mode = "should fail";
        } else if (test.compile_fail) {
            mode = "compile fail";
        } else if (test.no_run) {
            mode = "compile";
        }
    }
    std::string prefix = "test ";
    prefix += test.name;
    if (!mode.empty()) {
        prefix += " - ";
        prefix += mode;
    }
    prefix += " ... ";
    return prefix;
}

namespace {

// Takes its own vector because it sorts in place. The views still point at the caller's strings.
// The order is by bytes, so "Zeta" comes before "alpha".
void write_sorted_names(std::string& text, std::vector<std::string_view> names) {
    std::sort(names.begin(), names.end());
    for (std::string_view name : names) {
        text += "    ";
        text += name;
        text += '\n';
    }
}

}  // namespace

void write_section(OutputSink& out, std::string_view title, const std::vector<NamedOutput>& tests) {
    std::string text = "\n";
    text += title;
    text += ":\n";
    std::string blocks;
    for (const NamedOutput& test : tests) {
        // A test without output gets no block here but still appears in the list of names below.
        if (test.output.empty()) {
            continue;
        }
        blocks += "---- ";
        blocks += test.name;
        blocks += " stdout ----\n";
        blocks += utf8_lossy(test.output);
        blocks += '\n';
    }
    if (!blocks.empty()) {
        text += '\n';
        text += blocks;
    }
    // The title is written a second time, now over the names. Without any output the two titles
    // follow each other with only a blank line between.
    text += '\n';
    text += title;
    text += ":\n";
    std::vector<std::string_view> names;
    names.reserve(tests.size());
    for (const NamedOutput& test : tests) {
        names.push_back(test.name);
    }
    write_sorted_names(text, std::move(names));
    out.write(text);
}

void write_not_run_section(OutputSink& out, const RunState& state) {
    if (state.not_run.empty()) {
        return;
    }
    std::string text = "\nnot run (" + state.not_run_reason + "):\n";
    // A copy, since the names are reordered and cut below while `state` is const and its full
    // count is still needed.
    std::vector<std::string_view> names = state.not_run;
    // After an early crash in a large suite nearly every test is here: a
    // person reads the first few and the count, a program reads the
    // machine reports, which keep every name.
    if (names.size() <= not_run_names_shown) {
        write_sorted_names(text, std::move(names));
    } else {
        const auto shown = names.begin() + static_cast<std::ptrdiff_t>(not_run_names_shown);
        // Brings the smallest names to the front in order and leaves the rest unsorted, as they
        // are dropped next. The count of the rest must come from `state.not_run`, because `names`
        // is already cut by then: with 25 tests, 20 are listed and the line says "and 5 more".
        std::partial_sort(names.begin(), shown, names.end());
        names.erase(shown, names.end());
        write_sorted_names(text, std::move(names));
        text += "    ... and " + std::to_string(state.not_run.size() - not_run_names_shown) +
                " more: --format json, --format junit, XML_OUTPUT_FILE and --logfile list "
                "every one\n";
    }
    out.write(text);
}

std::string grouped_digits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567 that is at i = 1 (six left) and i = 4 (three left). The test for i =
        // 0 keeps 123 from becoming ",123".
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

std::string measurement_text(const TestResult& result) {
    const BenchMeasurement measured = result.bench.value_or(BenchMeasurement{});
    const auto whole = [](std::chrono::nanoseconds ns) {
        // A negative duration is raised to zero before the cast, which would otherwise wrap it to
        // a huge unsigned number.
        return grouped_digits(static_cast<std::uint64_t>(std::max<std::int64_t>(ns.count(), 0)));
    };
    std::string text = whole(measured.median) + " ns/iter (+/- " + whole(measured.deviation) + ")";
    if (measured.mib_per_second) {
        constexpr double megabytes_per_mebibyte = 1024.0 * 1024.0 / 1e6;
        // Throughput is measured in units of 2^20 bytes but shown in units of 10^6, so 100 MiB/s
        // becomes 104.8576 and prints as "105 MB/s".
        const double megabytes = std::max(*measured.mib_per_second, 0.0) * megabytes_per_mebibyte;
        text +=
            ", " + grouped_digits(static_cast<std::uint64_t>(std::llround(megabytes))) + " MB/s";
    }
    return text;
}

void write_summary(OutputSink& out, const Palette& palette, const RunState& state) {
    std::string text = "\ntest result: ";
    text += state.success() ? palette.paint(ColorRole::ok, "ok")
                            : palette.paint(ColorRole::failed, "FAILED");
    text += ". " + std::to_string(state.passed) + " passed; " + std::to_string(state.failed) +
            " failed; " + std::to_string(state.ignored) + " ignored; " +
            std::to_string(state.measured) + " measured; " + std::to_string(state.filtered_out) +
            " filtered out; finished in " + seconds_fixed(state.exec_time, 2) + "s\n\n";
    out.write(text);
}

std::string tries_note(const TestResult& result) {
    if (result.failed_tries.empty()) {
        return {};
    }
    // `failed_tries` holds the tries before the final one, hence the added one: a single failed
    // try and then a pass gives "passed on try 2", and two failed tries before a last failure give
    // "failed 3 tries".
    const std::string tries = std::to_string(result.failed_tries.size() + 1);
    if (result.kind == ResultKind::ok) {
        return " (flaky: passed on try " + tries + ")";
    }
    return " (failed " + tries + " tries)";
}

}  // namespace test_runner
