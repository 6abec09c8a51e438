#pragma once

// --list: the selected tests printed instead of run, in each format.

#include "terminal/output.hpp"
#include "test_runner/reporter.hpp"

namespace test_runner {

// "NAME: test\n" per listed test; with `summary`, an empty line (when
// anything was listed) and "N tests, M benchmarks\n".
void write_plain_listing(OutputSink& out, const Listing& listing, bool summary);

// The discovery event, one discovered event per test, the completed event.
void write_json_listing(OutputSink& out, const Listing& listing);

// "TAG,TAG NAME\n" per listed test with tags, for CTest discovery: a tag
// holds neither space nor comma, so the first space ends the tags.
void write_tag_listing(OutputSink& out, const Listing& listing);

// "test NAME\n": a listed test as the log file records it.
[[nodiscard]] std::string log_listing_line(const TestDescriptor& test);

}  // namespace test_runner
