#pragma once

// Consoles that show colour through text attributes set between writes,
// rather than through escape sequences among the bytes written.

#include <cstdint>
#include <memory>

namespace test_runner::platform {

class ConsoleAttributes {
  public:
    virtual ~ConsoleAttributes() = default;
    // Shows what is written from now on in `colour`, numbered as terminals
    // number them (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
    // 6 cyan, 7 white, 8-15 their bright forms), over the background the
    // console had at start.
    virtual void set_foreground(std::int32_t colour) = 0;
    // Puts back the attributes the console had at start.
    virtual void restore() = 0;
};

// Standard output's console when it is one that takes its colours as text
// attributes, with the attributes it has now kept for `restore`; null for a
// pipe, a file, or a system whose terminals read escape sequences.
[[nodiscard]] std::unique_ptr<ConsoleAttributes> standard_output_console();

}  // namespace test_runner::platform
