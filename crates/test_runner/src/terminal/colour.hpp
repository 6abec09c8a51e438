#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/platform.hpp"
#include "run_options.hpp"
#include "terminal/palette.hpp"
#include "terminal/terminfo.hpp"

namespace test_runner {

// Whether the console report is coloured. `no_color_env` is NO_COLOR set to a
// non-empty value; like a pipe or no-capture it only turns automatic colour
// off.
[[nodiscard]] bool use_colour(ColorMode mode, bool stdout_is_terminal, bool nocapture,
                              bool no_color_env);

// Whether the environment asks for no colour (NO_COLOR set and not empty).
[[nodiscard]] bool no_color_requested(const Environment& env);

// The bytes that switch the foreground to `colour` (0-15) on this terminal;
// empty when it cannot show that colour.
[[nodiscard]] std::string foreground_sequence(const TermInfo& info, std::int32_t colour);

// The bytes that end colouring; nothing when the description has no way to.
[[nodiscard]] std::optional<std::string> reset_sequence(const TermInfo& info);

// The role colours of a description; the colourless palette when it lacks
// setaf, setab or a reset.
[[nodiscard]] Palette palette_from_terminfo(const TermInfo& info);

// The built-in description used for a terminal emulator that announces
// itself only through MSYSCON: eight colours, xterm-style sequences.
[[nodiscard]] TermInfo builtin_mintty_description();

// The palette for the terminal of `env` (TERM, TERMINFO, TERMINFO_DIRS,
// HOME, MSYSCON), reading description files through `read`. Consoles driven
// by text attributes rather than escape sequences are not handled: on them
// this gives the colourless palette.
[[nodiscard]] Palette make_palette(const Environment& env,
                                   const FileReader& read = FileReader(platform::read_file));

}  // namespace test_runner
