#pragma once

// GoogleTest's XML report (--gtest_output=xml): a testsuite per suite, a
// testcase per test with its status, result, time and position, and its
// failures and skip with message, file and line, for the tools that read
// GoogleTest's dialect rather than JUnit's.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace testing::internal {

// Writes the report of `reported` (the tests the filter and the shard
// chose, disabled ones included, in run order) to `path`, making its
// directory. `runner` holds what the runner said of a failed test whose
// own parts say nothing (a crash, a time limit, an isolated child's
// failures). The error, when it cannot be written.
std::optional<std::string> WriteXmlReport(const std::string& path,
                                          const std::vector<const TestInfo*>& reported,
                                          const std::map<const TestInfo*, std::string>& runner,
                                          TimeInMillis start, TimeInMillis elapsed);

}  // namespace testing::internal
