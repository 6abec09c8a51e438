/*
 * Decides whether output is coloured and builds the escape sequences for it. make_palette finds a
 * terminal description, and palette_from_terminfo expands it into one start sequence per role and
 * a shared reset. When something essential is missing the result is a default palette, whose empty
 * reset makes Palette::paint return text unchanged. use_colour is a separate decision that does
 * not look at the palette.
 */
#include "terminal/colour.hpp"

#include <array>

#include "terminal/param_string.hpp"

namespace test_runner {
namespace {

constexpr std::int32_t red = 1;
constexpr std::int32_t green = 2;
constexpr std::int32_t yellow = 3;
constexpr std::int32_t cyan = 6;

// Indexed by the numeric value of ColorRole, so the order must follow that enum.
constexpr std::array<std::int32_t, color_role_count> role_colours = {
    green,   // ok
    red,     // failed
    yellow,  // ignored
    cyan,    // bench
    yellow,  // warn
    red,     // critical
};

std::string expand(const std::string& capability, std::initializer_list<std::int32_t> params) {
    return remove_padding(expand_param_string(capability, params));
}

}  // namespace

bool use_colour(ColorMode mode, bool stdout_is_terminal, bool nocapture, bool no_color_env) {
    switch (mode) {
        case ColorMode::always:
            return true;
        case ColorMode::never:
            return false;
        case ColorMode::automatic:
            break;
    }
    return stdout_is_terminal && !nocapture && !no_color_env;
}

bool no_color_requested(const Environment& env) {
    const auto value = env.get("NO_COLOR");
    return value && !value->empty();
}

std::string foreground_sequence(const TermInfo& info, std::int32_t colour) {
    const auto& setaf = info.string(terminfo_cap::set_a_foreground);
    if (!setaf) {
        return {};
    }
    // A description without a colour count is taken as having 0 colours, so the range check below
    // refuses whatever was asked for.
    const std::int32_t colours = info.number(terminfo_cap::max_colors).value_or(0);
    // A terminal without the bright colours shows their normal counterparts.
    if (colour >= 8 && colour <= 15 && colours <= colour) {
        // With 8 colours, 9 becomes 1; with 16 colours, 9 is kept.
        colour -= 8;
    }
    if (colour < 0 || colour >= colours) {
        return {};
    }
    return expand(*setaf, {colour});
}

std::optional<std::string> reset_sequence(const TermInfo& info) {
    if (const auto& sgr0 = info.string(terminfo_cap::exit_attribute_mode)) {
        return expand(*sgr0, {});
    }
    if (const auto& sgr = info.string(terminfo_cap::set_attributes)) {
        // Nine zeros ask the general attribute capability to switch everything off, which serves
        // as a reset when no dedicated one exists.
        return expand(*sgr, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    if (const auto& op = info.string(terminfo_cap::orig_pair)) {
        return expand(*op, {});
    }
    return std::nullopt;
}

Palette palette_from_terminfo(const TermInfo& info) {
    if (!info.string(terminfo_cap::set_a_foreground) ||
        !info.string(terminfo_cap::set_a_background)) {
        return {};
    }
    // Colour that could not be switched off again is worse than none.
    auto reset = reset_sequence(info);
    if (!reset || reset->empty()) {
        return {};
    }
    Palette palette;
    for (std::size_t role = 0; role < color_role_count; ++role) {
        // A role may get an empty start here while the palette stays enabled; its text is then
        // still followed by the reset.
        palette.start[role] = foreground_sequence(info, role_colours[role]);
    }
    palette.reset = std::move(*reset);
    return palette;
}

TermInfo builtin_mintty_description() {
    TermInfo info;
    info.names = {"mintty"};
    // The vectors are indexed by capability number, so they must reach one past the highest index
    // used.
    info.numbers.resize(terminfo_cap::max_colors + 1);
    info.numbers[terminfo_cap::max_colors] = 8;
    info.strings.resize(terminfo_cap::set_a_background + 1);
    info.strings[terminfo_cap::set_a_foreground] = "\x1b[3%p1%dm";
    info.strings[terminfo_cap::set_a_background] = "\x1b[4%p1%dm";
    info.strings[terminfo_cap::exit_attribute_mode] = "\x1b[0m";
    return info;
}

Palette make_palette(const Environment& env, const FileReader& read) {
    if (auto bytes = find_terminfo_file(env, read)) {
        const auto info = parse_terminfo(*bytes);
        // A file that was found but cannot be parsed ends the search without colour; MSYSCON is
        // consulted only when no file was found.
        return info ? palette_from_terminfo(*info) : Palette{};
    }
    if (env.get("MSYSCON") == "mintty.exe") {
        return palette_from_terminfo(builtin_mintty_description());
    }
    return {};
}

}  // namespace test_runner
