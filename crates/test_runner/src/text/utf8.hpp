#pragma once

#include <string>
#include <string_view>

namespace test_runner {

// `bytes` decoded as UTF-8, each maximal invalid subsequence replaced by
// U+FFFD; valid input comes back unchanged.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace test_runner
