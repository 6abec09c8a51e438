#include "text/xml.hpp"

#include "text/utf8.hpp"

namespace test_runner {

namespace {

// Length of the character at `i` of valid UTF-8 `text` when XML 1.0 forbids
// it, else 0.
std::size_t forbidden_length(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20) {
        return byte == '\t' || byte == '\n' || byte == '\r' ? 0 : 1;
    }
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (byte == 0xEF && text.substr(i + 1, 1) == "\xBF" && i + 2 < text.size()) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        return last == 0xBE || last == 0xBF ? 3 : 0;
    }
    return 0;
}

void append_visible_escape(std::string& out, std::string_view character) {
    static constexpr char hex[] = "0123456789abcdef";
    unsigned code = static_cast<unsigned char>(character[0]);
    if (character.size() == 3) {
        code = 0xFFF0 | (static_cast<unsigned char>(character[2]) & 0x0F);
    }
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hex[(code >> shift) & 0xF];
    }
}

constexpr std::string_view section_open = "<![CDATA[";
constexpr std::string_view section_close = "]]>";

}  // namespace

// Builds the sections directly rather than by rewriting the text and then
// deleting every "<![CDATA[]]>": that deletion would also eat a
// "<![CDATA[" the test itself printed just before a line break. Only the
// empty sections between two consecutive line breaks are left out; the first
// and the last section are always written, even when empty. Carriage returns
// are broken out like line feeds, as "&#xD;", since XML reads a raw one back
// as a line feed.
std::string cdata_wrap(std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    std::string out;
    out.reserve(text.size() + section_open.size() + section_close.size());
    out += section_open;
    bool section_empty = true;  // the open section holds nothing yet
    bool first_section = true;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            if (section_empty && !first_section) {
                // Drop the empty section opened after the previous break.
                out.resize(out.size() - section_open.size());
            } else {
                out += section_close;
            }
            // A raw carriage return would be read back as a line feed.
            out += c == '\n' ? "&#xA;" : "&#xD;";
            out += section_open;
            section_empty = true;
            first_section = false;
            ++i;
            continue;
        }
        if (const std::size_t n = forbidden_length(text, i); n > 0) {
            append_visible_escape(out, std::string_view(text).substr(i, n));
            section_empty = false;
            i += n;
            continue;
        }
        out += c;
        section_empty = false;
        ++i;
        // Split "]]>" after "]]" and "<?" after "<": neither may stand
        // inside one section.
        const std::string_view rest = std::string_view(text).substr(i);
        if ((c == ']' && rest.starts_with(">") && out.ends_with("]]")) ||
            (c == '<' && rest.starts_with("?"))) {
            out += section_close;
            out += section_open;
        }
    }
    out += section_close;
    return out;
}

std::string xml_attribute(std::string_view text) {
    const std::string decoded = utf8_lossy(text);
    std::string out;
    out.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size();) {
        if (const std::size_t n = forbidden_length(decoded, i); n > 0) {
            append_visible_escape(out, std::string_view(decoded).substr(i, n));
            i += n;
            continue;
        }
        const char c = decoded[i++];
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                out += "&#x9;";
                break;
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace test_runner
