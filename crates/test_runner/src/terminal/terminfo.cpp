/*
 * Turns a compiled terminal description into a TermInfo and works out which file should hold it.
 * The two halves share no state: find_terminfo_file reads TERM, walks the paths built by
 * terminfo_candidates and returns raw bytes, which parse_terminfo decodes when they are passed to
 * it. Parsing moves one Reader forward through header, names, booleans, numbers, string offsets
 * and string table, so the order of the takes is the file layout. A section that runs past the end
 * rejects the whole description, while a bad single string offset only makes that string absent.
 */
#include "terminal/terminfo.hpp"

#include <array>

#include "platform/platform.hpp"

namespace test_runner {
namespace {

constexpr int legacy_magic = 0432;     // numbers stored in 16 bits
constexpr int extended_magic = 01036;  // numbers stored in 32 bits
constexpr std::size_t header_size = 12;

// A bounds-checked cursor over the file's bytes.
class Reader {
  public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    [[nodiscard]] std::size_t position() const { return position_; }
    // Cannot wrap, because take never moves position_ beyond the size.
    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - position_; }

    // The next `count` bytes, or nothing when the file is shorter.
    [[nodiscard]] std::optional<std::span<const std::byte>> take(std::size_t count) {
        // Comparing with what is left, rather than adding count to the position, keeps a huge
        // count from overflowing. A failed take leaves the position where it was.
        if (count > remaining()) {
            return std::nullopt;
        }
        auto part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }

  private:
    std::span<const std::byte> bytes_;
    std::size_t position_ = 0;
};

std::uint8_t byte_at(std::span<const std::byte> bytes, std::size_t index) {
    return static_cast<std::uint8_t>(bytes[index]);
}

// Low byte first, whatever the host's byte order. The last cast brings the sign back: FF FF
// becomes -1, while 1A 01 becomes 282, which is legacy_magic. The caller must make sure that index
// + 1 is in range.
std::int32_t read_i16(std::span<const std::byte> bytes, std::size_t index) {
    const auto raw =
        static_cast<std::uint16_t>(byte_at(bytes, index) | (byte_at(bytes, index + 1) << 8));
    return static_cast<std::int16_t>(raw);
}

std::int32_t read_i32(std::span<const std::byte> bytes, std::size_t index) {
    // Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by
    // 24 would reach the sign bit of a plain int.
    const std::uint32_t raw = static_cast<std::uint32_t>(byte_at(bytes, index)) |
                              (static_cast<std::uint32_t>(byte_at(bytes, index + 1)) << 8) |
                              (static_cast<std::uint32_t>(byte_at(bytes, index + 2)) << 16) |
                              (static_cast<std::uint32_t>(byte_at(bytes, index + 3)) << 24);
    return static_cast<std::int32_t>(raw);
}

// Stops at the first NUL or at the end of the section. An empty section still gives one empty
// name, so the result has at least one element.
std::vector<std::string> split_names(std::span<const std::byte> section) {
    std::string text;
    for (std::byte b : section) {
        if (b == std::byte{0}) {
            break;
        }
        text.push_back(static_cast<char>(b));
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        // Without a further bar the length is npos - start, which substr cuts to the rest of the
        // text.
        names.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    return names;
}

}  // namespace

std::optional<std::int32_t> TermInfo::number(std::size_t index) const {
    return index < numbers.size() ? numbers[index] : std::nullopt;
}

// Returns a reference, so an index past the end needs an object that outlives the call: the static
// empty one. Any other result points into this TermInfo and lasts only as long as its strings stay
// unchanged.
const std::optional<std::string>& TermInfo::string(std::size_t index) const {
    static const std::optional<std::string> absent;
    return index < strings.size() ? strings[index] : absent;
}

std::optional<TermInfo> parse_terminfo(std::span<const std::byte> bytes) {
    Reader in(bytes);
    const auto header = in.take(header_size);
    if (!header) {
        return std::nullopt;
    }
    std::array<std::int32_t, 6> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = read_i16(*header, 2 * i);
    }
    const auto [magic, names_size, boolean_count, number_count, string_count, table_size] = fields;
    if (magic != legacy_magic && magic != extended_magic) {
        return std::nullopt;
    }
    // Has to come before the casts to size_t, where -1 would turn into an enormous count. The
    // sizes that pass are at most 32767, so the multiplications below cannot overflow.
    if (names_size < 0 || boolean_count < 0 || number_count < 0 || string_count < 0 ||
        table_size < 0) {
        return std::nullopt;
    }
    // Only the numbers section widens with the extended format; header fields and string offsets
    // stay at 16 bits.
    const std::size_t number_width = magic == extended_magic ? 4 : 2;

    TermInfo info;
    const auto names = in.take(static_cast<std::size_t>(names_size));
    const auto booleans = in.take(static_cast<std::size_t>(boolean_count));
    if (!names || !booleans) {
        return std::nullopt;
    }
    info.names = split_names(*names);
    info.booleans.reserve(booleans->size());
    for (std::byte b : *booleans) {
        // Any byte other than 1 counts as false, so an absent and a cancelled flag look the same.
        info.booleans.push_back(b == std::byte{1});
    }
    // Numbers start on an even offset.
    if (in.position() % 2 != 0 && !in.take(1)) {
        return std::nullopt;
    }
    // With 5 bytes of names and 2 booleans the position is 12 + 5 + 2 = 19, so one byte has been
    // skipped and the numbers start at 20.
    const auto numbers = in.take(static_cast<std::size_t>(number_count) * number_width);
    const auto offsets = in.take(static_cast<std::size_t>(string_count) * 2);
    const auto table = in.take(static_cast<std::size_t>(table_size));
    if (!numbers || !offsets || !table) {
        return std::nullopt;
    }

    info.numbers.reserve(static_cast<std::size_t>(number_count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(number_count); ++i) {
        const std::int32_t value =
            number_width == 4 ? read_i32(*numbers, 4 * i) : read_i16(*numbers, 2 * i);
        // Negative values mark absent or cancelled numbers.
        info.numbers.push_back(value >= 0 ? std::optional(value) : std::nullopt);
    }

    info.strings.reserve(static_cast<std::size_t>(string_count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(string_count); ++i) {
        const std::int32_t offset = read_i16(*offsets, 2 * i);
        if (offset < 0 || static_cast<std::size_t>(offset) >= table->size()) {
            // An empty optional is still stored, because callers look strings up by position and a
            // skipped entry would shift all later ones. An offset that points straight at a NUL
            // gives a present but empty string instead.
            info.strings.emplace_back();
            continue;
        }
        // A string without its terminator ends with the table.
        std::string value;
        for (std::size_t at = static_cast<std::size_t>(offset); at < table->size(); ++at) {
            const auto c = byte_at(*table, at);
            if (c == 0) {
                break;
            }
            value.push_back(static_cast<char>(c));
        }
        info.strings.emplace_back(std::move(value));
    }
    // Anything after the string table (user-defined capabilities) is ignored.
    return info;
}

// Views the characters as bytes without copying. The result owns its strings, so the input may go
// away afterwards.
std::optional<TermInfo> parse_terminfo(std::string_view bytes) {
    return parse_terminfo(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

namespace {

constexpr std::string_view default_directory = "/usr/share/terminfo";

bool is_safe_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        // Both slashes are refused on every platform, and a NUL because it would end the path
        // early wherever it is used as a C string.
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

// Directories in order of preference, TERMINFO first. Once TERMINFO_DIRS is set, even to nothing,
// it takes the place of the home directory and the fixed system list.
std::vector<std::string> search_directories(const Environment& env) {
    std::vector<std::string> dirs;
    if (auto own = env.get("TERMINFO"); own && !own->empty()) {
        dirs.push_back(*own);
    }
    if (auto list = env.get("TERMINFO_DIRS")) {
        std::string_view rest = *list;
        const char separator = platform::path_list_separator();
        while (true) {
            const std::size_t end = rest.find(separator);
            const std::string_view entry = rest.substr(0, end);
            // An empty entry stands for the default directory: with ":" as separator, "/a::/b"
            // gives /a, /usr/share/terminfo and /b. An empty list gives the default alone.
            dirs.emplace_back(entry.empty() ? default_directory : entry);
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
        return dirs;
    }
    if (auto home = env.get("HOME"); home && !home->empty()) {
        dirs.push_back(*home + "/.terminfo");
    }
    for (const char* dir :
         {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
        dirs.emplace_back(dir);
    }
    return dirs;
}

}  // namespace

std::vector<std::string> terminfo_candidates(std::string_view name, const Environment& env) {
    std::vector<std::string> paths;
    // TERM comes from outside: a name with a path separator in it, or "." or
    // "..", could reach a file outside the directories searched, so it finds
    // nothing at all.
    if (!is_safe_name(name)) {
        return paths;
    }
    // The subdirectory is named by the name's first byte (and that byte in
    // hex), not by its first character. The two differ only for a non-ASCII
    // name, which the description compiler does not accept anyway, and a byte
    // needs no decoding of a TERM value that may not be valid UTF-8.
    constexpr std::string_view hex = "0123456789abcdef";
    // Unsigned, because a negative char would index before the start of hex. For "xterm" the byte
    // is 0x78, so each directory yields x/xterm and then 78/xterm.
    const auto first = static_cast<unsigned char>(name.front());
    const std::string by_char(1, name.front());
    const std::string by_code{hex[first >> 4], hex[first & 0xf]};
    for (const std::string& dir : search_directories(env)) {
        paths.push_back(dir + "/" + by_char + "/" + std::string(name));
        paths.push_back(dir + "/" + by_code + "/" + std::string(name));
    }
    return paths;
}

std::optional<std::string> find_terminfo_file(const Environment& env, const FileReader& read) {
    const auto term = env.get("TERM");
    if (!term) {
        return std::nullopt;
    }
    for (const std::string& path : terminfo_candidates(*term, env)) {
        // The first file that can be read wins, and its content is not checked here: bytes that
        // later fail to parse do not lead to another candidate being tried.
        if (auto bytes = read(path)) {
            return bytes;
        }
    }
    return std::nullopt;
}

}  // namespace test_runner
