/*
 * Lays out the help output in character columns. Text is cut at its own line breaks, each line is
 * filled word by word into rows, and the rows are joined with a line break plus the indent of the
 * place they go to. Widths are counted in code points rather than bytes, so accented letters do
 * not shift the columns.
 */
#include "cli/help_format.hpp"

#include <algorithm>
#include <cstdint>

namespace test_runner::detail {

namespace {

constexpr std::string_view white_space = " \t\n\v\f\r";

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(white_space);
    return text.substr(first, last - first + 1);
}

void fill_line(std::string_view line, std::size_t width, std::vector<std::string>& rows) {
    std::string row;
    std::size_t row_chars = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = line.find_first_not_of(white_space, pos);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(white_space, start), line.size());
        const std::string_view word = line.substr(start, end - start);
        const std::size_t word_chars = char_count(word);
        pos = end;
        if (!row.empty()) {
            // The 1 is the joining space: at width 54 a row of 49 characters still takes a
            // four-letter word (49 + 1 + 4 = 54), but a row of 50 does not. The first word of a
            // row skips this test, so an overlong word is still placed.
            if (row_chars + 1 + word_chars > width) {
                rows.push_back(std::move(row));
                // A moved-from string has an unspecified value, so it is emptied before reuse.
                row.clear();
                row_chars = 0;
            } else {
                row += ' ';
                ++row_chars;
            }
        }
        row += word;
        row_chars += word_chars;
    }
    if (!row.empty()) {
        rows.push_back(std::move(row));
    }
}

std::string join(const std::vector<std::string>& rows, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += rows[i];
    }
    return out;
}

}  // namespace

std::size_t char_count(std::string_view text) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx): `é` is C3 A9 and counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
    }));
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::string> rows;
    std::string_view rest = trim(text);
    while (!rest.empty()) {
        const std::size_t brk = rest.find('\n');
        std::string_view line = rest.substr(0, brk);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        fill_line(line, width, rows);
        // Without this exit, npos + 1 would wrap to 0 and the loop would repeat the last line
        // forever.
        if (brk == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(brk + 1);
    }
    return rows;
}

std::string option_row(const OptionSpec& spec, bool any_short) {
    std::string row = "    ";
    if (spec.short_name != '\0') {
        row += '-';
        row += spec.short_name;
        row += spec.long_name.empty() ? " " : ", ";
    } else if (any_short) {
        row += "    ";
    }
    if (!spec.long_name.empty()) {
        row += "--";
        row += spec.long_name;
        row += ' ';
    }
    if (spec.kind != OptionKind::flag) {
        row += spec.hint;
    }
    const std::string separator = "\n" + std::string(description_column, ' ');
    // `-U unstable-options` fills 23 columns with its indent and gets one space of padding;
    // `--include-ignored` reaches 26, so its description starts on the next line.
    const std::size_t length = char_count(row);
    if (length < description_column) {
        row.append(description_column - length, ' ');
    } else {
        row += separator;
    }
    row += join(wrap_words(spec.description, description_width), separator);
    return row;
}

std::string attribute_entry(std::string_view marker, std::string_view explanation,
                            std::size_t line_width) {
    std::string entry = "    `" + std::string(marker) + "` - ";
    // The marker plus nine characters of frame: `.ignore = true` has 14, so the indent is 23 and
    // 57 of 80 columns remain.
    const std::size_t indent = char_count(entry);
    // A marker wider than the line still leaves room for one word per line.
    const std::size_t width = line_width > indent ? line_width - indent : 1;
    entry += join(wrap_words(explanation, width), "\n" + std::string(indent, ' '));
    entry += '\n';
    return entry;
}

}  // namespace test_runner::detail
