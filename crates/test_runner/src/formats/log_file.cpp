/*
 * Writes one line per finished or listed test to a file opened at construction. A result line is
 * the outcome, the name, a note on tries and the time if there is one. Each result is flushed on
 * its own, so earlier lines do not wait for the end of the run.
 */
#include "formats/log_file.hpp"

#include <cerrno>
#include <cstring>

#include "formats/console_text.hpp"
#include "formats/listing.hpp"
#include "text/numbers.hpp"

namespace test_runner {

namespace {
std::FILE* open_for_writing(const std::string& path) {
    // fopen need not set errno when it fails. Clearing it keeps an older error from being
    // reported, and EIO stands in when nothing was set.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw IoError(std::strerror(errno != 0 ? errno : EIO));
    }
    return file;
}

std::string result_text(const CompletedTest& test) {
    switch (test.result.kind) {
        case ResultKind::ok:
            return "ok";
        case ResultKind::failed:
            return "failed";
        case ResultKind::failed_with_message:
            return "failed: " + test.result.message;
        case ResultKind::ignored:
            // A test that was not run shares the ignored kind, so it is told apart before any
            // ignore reason is looked up.
            if (test.result.not_run) {
                return test.result.message;  // "not run: " and why
            }
            return ignore_reason(test) ? "ignored: " + std::string(*ignore_reason(test))
                                       : "ignored";
        case ResultKind::time_limit_exceeded:
            return "failed (time limit exceeded)";
        case ResultKind::bench:
            return measurement_text(test.result);
    }
    return "failed";
}
}  // namespace

// sink_ borrows the handle that file_ owns, so file_ must stay declared first.
LogFileReporter::LogFileReporter(const std::string& path)
    : file_(open_for_writing(path)), sink_(file_.get()) {}

void LogFileReporter::on_result(const CompletedTest& test, const RunState& /*state*/) {
    std::string line = result_text(test);
    line += ' ';
    line += test.desc.name;
    line += tries_note(test.result);
    if (test.exec_time) {
        line += " <" + seconds_fixed(*test.exec_time, 3) + "s>";
    }
    line += '\n';
    sink_.write(line);
    sink_.flush();
}

void LogFileReporter::on_listing(const Listing& listing) {
    for (const TestDescriptor& test : listing.tests) {
        sink_.write(log_listing_line(test));
    }
    sink_.flush();
}

}  // namespace test_runner
