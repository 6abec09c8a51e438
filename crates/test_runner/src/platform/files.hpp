#pragma once

// The part of the platform seam that report files stand on: a file that
// has no name until it is complete, so that a process ending abruptly (a
// SIGKILL, an _exit) while writing it leaves nothing behind.

#include <cstdio>
#include <string>

namespace test_runner::platform {

// Creates a file with no name in the directory `path` names a file of, for
// writing; null (with errno set) where the system or the file system has
// no such files.
[[nodiscard]] std::FILE* create_unnamed_file_beside(const std::string& path);

// Flushes `file`, made by create_unnamed_file_beside, and gives it the name
// `path`, replacing a file there; false (with errno set) when it cannot.
// `file` stays open either way.
[[nodiscard]] bool name_unnamed_file(std::FILE* file, const std::string& path);

}  // namespace test_runner::platform
