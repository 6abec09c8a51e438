/*
 * Lets palette-coloured text drive a console that takes colours as attributes. The palette comes
 * from the built-in eight-colour description, and the sink cuts its sequences out of the byte
 * stream again, turning them into console calls between the stretches of plain text. The forms
 * that description produces and those colour_sequence_at accepts must therefore stay in step.
 */
#include "terminal/console_attributes.hpp"

#include <cstdint>
#include <optional>

#include "terminal/colour.hpp"

namespace test_runner {
namespace {

// A colour change: a foreground (0-15), or the reset (nothing).
struct Change {
    std::optional<std::int32_t> foreground;
    std::size_t length = 0;
};

// The colour sequence at the start of `bytes`, if one is there.
std::optional<Change> colour_sequence_at(std::string_view bytes) {
    if (bytes.size() < 3 || bytes[0] != '\x1b' || bytes[1] != '[') {
        return std::nullopt;
    }
    if (bytes[2] == 'm') {
        return Change{std::nullopt, 3};
    }
    if (bytes.size() >= 4 && bytes[2] == '0' && bytes[3] == 'm') {
        return Change{std::nullopt, 4};
    }
    if (bytes.size() >= 5 && (bytes[2] == '3' || bytes[2] == '9') && bytes[3] >= '0' &&
        bytes[3] <= '7' && bytes[4] == 'm') {
        // ESC [ 3 1 m gives 1 and ESC [ 9 2 m gives 8 + 2 = 10, the bright range.
        const std::int32_t base = bytes[2] == '3' ? 0 : 8;
        return Change{base + (bytes[3] - '0'), 5};
    }
    return std::nullopt;
}

}  // namespace

Palette console_attribute_palette() {
    return palette_from_terminfo(builtin_mintty_description());
}

void ConsoleAttributeSink::write(std::string_view bytes) {
    std::size_t plain_from = 0;
    std::size_t at = bytes.find('\x1b');
    while (at != std::string_view::npos) {
        const std::optional<Change> change = colour_sequence_at(bytes.substr(at));
        if (!change) {
            // plain_from stays put, so the unrecognised escape goes out with the plain text around
            // it.
            at = bytes.find('\x1b', at + 1);
            continue;
        }
        if (at > plain_from) {
            inner_.write(bytes.substr(plain_from, at - plain_from));
        }
        // Needed even when no text precedes the change, since inner may still hold bytes from
        // earlier writes.
        inner_.flush();
        if (change->foreground) {
            console_.set_foreground(*change->foreground);
        } else {
            console_.restore();
        }
        plain_from = at + change->length;
        at = bytes.find('\x1b', plain_from);
    }
    if (plain_from < bytes.size()) {
        inner_.write(bytes.substr(plain_from));
    }
}

}  // namespace test_runner
