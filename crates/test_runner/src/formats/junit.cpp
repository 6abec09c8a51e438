#include "formats/junit.hpp"

#include "text/json.hpp"
#include "text/xml.hpp"

namespace test_runner {

namespace {

// Class of a unit test declared at the top level, outside any "::" scope:
// spelled as no namespace can be, so that `parses` and `tests::parses`
// stay two tests to a reader of the report.
constexpr std::string_view top_level_class = "(top level)";
// The same for a measured benchmark, after "benchmark::": the class such
// reports have always carried, which tools reading them may key on.
constexpr std::string_view top_level_bench_class = "tests";
// Class of a documentation test whose name lacks the " - " separator.
constexpr std::string_view documentation_class = "documentation";

std::string time_attribute(const CompletedTest& test) {
    if (!test.exec_time) {
        return "0";
    }
    return json_seconds(std::chrono::duration<double>(*test.exec_time).count());
}

std::string system_out(std::string_view captured) {
    return "<system-out>" + cdata_wrap(captured) + "</system-out>";
}

// The failed tries of a test that ran again, in the elements CI tools read:
// flakyFailure when a later try passed, rerunFailure when none did.
std::string reruns(std::string_view element, const TestResult& result) {
    std::string out;
    for (const FailedTry& failed : result.failed_tries) {
        out += "<" + std::string(element);
        if (!failed.message.empty()) {
            out += " message=\"" + xml_attribute(failed.message) + "\"";
        }
        out += " type=\"assert\"";
        if (failed.captured.empty()) {
            out += "/>";
        } else {
            out += ">" + system_out(failed.captured) + "</" + std::string(element) + ">";
        }
    }
    return out;
}

}  // namespace

JunitName junit_name(const TestDescriptor& test) {
    const std::string_view name = test.name;
    switch (test.kind) {
        case TestKind::unit: {
            const std::size_t last = name.rfind("::");
            if (last == std::string_view::npos) {
                return {std::string(top_level_class), std::string(name)};
            }
            return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
        }
        case TestKind::integration:
            return {"integration", std::string(name)};
        case TestKind::documentation: {
            constexpr std::string_view separator = " - ";
            const std::size_t at = name.find(separator);
            if (at == std::string_view::npos) {
                return {std::string(documentation_class), std::string(name)};
            }
            return {std::string(name.substr(0, at)),
                    std::string(name.substr(at + separator.size()))};
        }
        case TestKind::unknown:
            break;
    }
    return {"unknown", std::string(name)};
}

void JunitReporter::append_not_run(const TestDescriptor& test, std::string_view message) {
    // A test the run gave up: consumers count it as skipped, as the suite's
    // "skipped" does, with the reason beside it.
    const JunitName names = junit_name(test);
    testcases_ += "<testcase classname=\"" + xml_attribute(names.class_name) + "\" name=\"" +
                  xml_attribute(names.name) + "\" time=\"0\"><skipped message=\"" +
                  xml_attribute(message) + "\"/></testcase>";
}

void JunitReporter::on_run_start(const RunStart& /*start*/) {
    out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    out_.flush();
}

void JunitReporter::on_result(const CompletedTest& test, const RunState& /*state*/) {
    const ResultKind kind = test.result.kind;
    if (kind == ResultKind::ignored && !test.result.not_run) {
        return;
    }
    const JunitName names = junit_name(test.desc);
    std::string& out = testcases_;
    if (test.result.not_run) {
        append_not_run(test.desc, test.result.message);
        return;
    }
    if (kind == ResultKind::bench) {
        const BenchMeasurement measured = test.result.bench.value_or(BenchMeasurement{});
        const bool top_level =
            test.desc.kind == TestKind::unit && test.desc.name.find("::") == std::string_view::npos;
        out += "<testcase classname=\"benchmark::" +
               xml_attribute(top_level ? top_level_bench_class : names.class_name) + "\" name=\"" +
               xml_attribute(names.name) + "\" time=\"" +
               json_seconds(std::chrono::duration<double>(measured.total).count()) + "\" />";
        return;
    }
    out += "<testcase classname=\"" + xml_attribute(names.class_name) + "\" name=\"" +
           xml_attribute(names.name) + "\" time=\"" + time_attribute(test) + "\"";
    switch (kind) {
        case ResultKind::ok:
            if (!test.result.failed_tries.empty()) {
                out += ">" + reruns("flakyFailure", test.result);
                if (show_output_ && !test.captured.empty()) {
                    out += system_out(test.captured);
                }
                out += "</testcase>";
            } else if (show_output_ && !test.captured.empty()) {
                out += ">" + system_out(test.captured) + "</testcase>";
            } else {
                out += "/>";
            }
            return;
        case ResultKind::failed:
        case ResultKind::failed_with_message:
            out += ">";
            if (kind == ResultKind::failed) {
                out += "<failure type=\"assert\"/>";
            } else {
                out += "<failure message=\"" + xml_attribute(test.result.message) +
                       "\" type=\"assert\"/>";
            }
            out += reruns("rerunFailure", test.result);
            if (!test.captured.empty()) {
                out += system_out(test.captured);
            }
            out += "</testcase>";
            return;
        case ResultKind::time_limit_exceeded:
            out += "><failure type=\"timeout\"/></testcase>";
            return;
        case ResultKind::ignored:
        case ResultKind::bench:
            return;
    }
}

void JunitReporter::on_run_finish(const RunState& state) {
    // The tests --fail-fast stopped count nowhere else, but a consumer that
    // read `tests` without them would take them for passed.
    for (const TestDescriptor* test : state.stopped) {
        append_not_run(*test, "not run: " + state.stopped_reason);
    }
    std::string report = "<testsuites>";
    report += "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
              std::to_string(state.failed) + "\" tests=\"" + std::to_string(state.total) +
              "\" skipped=\"" + std::to_string(state.ignored + state.stopped.size()) + "\" >";
    report += testcases_;
    report += "<system-out/><system-err/></testsuite></testsuites>\n";
    out_.write(report);
    out_.flush();
}

}  // namespace test_runner
