#pragma once

// Part of the platform seam: where the running executable is.

#include <optional>
#include <string>

namespace test_runner::platform {

// The path of the running executable; nothing where it cannot be told.
[[nodiscard]] std::optional<std::string> executable_path();

}  // namespace test_runner::platform
