/*
 * Splits the arguments, without the program path, into option values and free filters in one pass
 * from left to right. Each argument is sorted by its leading dashes, and options are looked up in
 * the table and recorded under their id. The read position is shared: recording a value can
 * consume the next argument as well. The first error ends the scan, and repeated options are
 * looked for only after all arguments have been read.
 */
#include "cli/scanner.hpp"

#include <cstdint>
#include <string_view>

#include "text/utf8.hpp"

namespace test_runner::detail {

namespace {

// Byte length of the letter starting at `pos`: a whole UTF-8 sequence, or a
// single byte where the encoding is broken.
std::size_t letter_length(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    // A sequence cut off by the end of the text counts as a single broken byte.
    if (length == 1 || pos + length > text.size()) {
        return 1;
    }
    const std::string_view letter = text.substr(pos, length);
    // utf8_lossy alters malformed text, so an unchanged letter is well formed: C3 A9 gives 2,
    // while C3 28 gives 1.
    return utf8_lossy(letter) == letter ? length : 1;
}

// Names in messages are shown as text even when the argument was not.
CliError unrecognized(std::string_view name) {
    return {"Unrecognized option: '" + utf8_lossy(name) + "'"};
}

CliError missing_argument(std::string_view name) {
    return {"Argument to option '" + utf8_lossy(name) + "' missing"};
}

CliError unexpected_argument(std::string_view name) {
    return {"Option '" + utf8_lossy(name) + "' does not take an argument"};
}

CliError duplicated(std::string_view name) {
    return {"Option '" + utf8_lossy(name) + "' given more than once"};
}

// Good for one run: the position is never reset and run moves the result out.
class Scanner {
  public:
    explicit Scanner(std::span<const std::string> args) : args_(args) {}

    std::variant<ScannedArgs, CliError> run() {
        while (next_ < args_.size()) {
            const std::string& arg = args_[next_++];
            std::optional<CliError> error;
            // All that follows `--` is a filter, even `--help`. A `--` standing where an option's
            // value is due never gets here, since record has already taken it.
            if (arg == "--") {
                result_.filters.insert(result_.filters.end(), args_.begin() + next_, args_.end());
                break;
            }
            if (arg.size() > 2 && arg.starts_with("--")) {
                error = long_option(std::string_view(arg).substr(2));
            } else if (arg.size() > 1 && arg.front() == '-') {
                error = short_group(std::string_view(arg).substr(1));
            } else {
                // A lone `-` and an empty argument land here too.
                result_.filters.push_back(arg);
            }
            if (error) {
                return *error;
            }
        }
        // Flags store an empty string per use, so counting values finds repeated flags as well:
        // `-qq` is refused. With several repeated options, the table's order picks the one that is
        // named.
        for (const auto& spec : option_table()) {
            if (spec.kind != OptionKind::repeatable && result_.values(spec.id).size() > 1) {
                return duplicated(option_name(spec));
            }
        }
        return std::move(result_);
    }

  private:
    std::optional<CliError> long_option(std::string_view body) {
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        std::optional<std::string_view> attached;
        // `--color=` attaches an empty value, which is not the same as none: the next argument is
        // left alone. Only the first `=` splits, so `--skip=a=b` gives `a=b`.
        if (equals != std::string_view::npos) {
            attached = body.substr(equals + 1);
        }
        const OptionSpec* spec = find_long_option(name);
        if (spec == nullptr) {
            return unrecognized(name);
        }
        return record(*spec, name, attached);
    }

    std::optional<CliError> short_group(std::string_view group) {
        // `-qh` records two flags. `-qUabc` records q and hands `abc` to U, while `-qU abc` takes
        // the value from the next argument.
        std::size_t pos = 0;
        while (pos < group.size()) {
            const std::size_t length = letter_length(group, pos);
            const std::string_view letter = group.substr(pos, length);
            pos += length;
            const OptionSpec* spec = find_short_option(letter);
            if (spec == nullptr) {
                return unrecognized(letter);
            }
            if (spec->kind == OptionKind::flag) {
                result_.occurrences[static_cast<std::size_t>(spec->id)].emplace_back();
                continue;
            }
            // A valued letter takes the rest of the group, if any.
            std::optional<std::string_view> attached;
            if (pos < group.size()) {
                attached = group.substr(pos);
            }
            return record(*spec, letter, attached);
        }
        return std::nullopt;
    }

    std::optional<CliError> record(const OptionSpec& spec, std::string_view written,
                                   std::optional<std::string_view> attached) {
        auto& values = result_.occurrences[static_cast<std::size_t>(spec.id)];
        if (spec.kind == OptionKind::flag) {
            if (attached) {
                return unexpected_argument(written);
            }
            values.emplace_back();
            return std::nullopt;
        }
        if (attached) {
            values.emplace_back(*attached);
            return std::nullopt;
        }
        if (next_ >= args_.size()) {
            return missing_argument(written);
        }
        // Taken whatever it looks like: in `--skip --list`, `--list` is the value to skip by and
        // not an option.
        values.push_back(args_[next_++]);
        return std::nullopt;
    }

    std::span<const std::string> args_;
    std::size_t next_ = 0;
    ScannedArgs result_;
};

}  // namespace

std::variant<ScannedArgs, CliError> scan_arguments(std::span<const std::string> args) {
    return Scanner(args).run();
}

}  // namespace test_runner::detail
