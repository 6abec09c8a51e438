// JSON text escaping and the JSON number form of durations.
#include <charconv>
#include <limits>
#include <string>

#include "test_runner/table.hpp"
#include "text/json.hpp"
#include "text/utf8.hpp"

using test_runner::assert_eq;
using test_runner::fail;
using test_runner::json_seconds;
using test_runner::json_string;

namespace {

using namespace std::string_view_literals;

void escapes_each_byte_class() {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // Inputs with a NUL need the sv suffix, since a view made from a plain C string would end
    // before it. In the invalid UTF-8 rows, a cut-off e2 82 counts as one sequence, while ed a0 80
    // gives three replacements because a0 cannot follow ed.
    static constexpr Case cases[] = {
        {"", R"("")"},
        {"plain ~ text", R"("plain ~ text")"},
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\0"sv, R"("\u0000")"},
        {"\x01", R"("\u0001")"},
        {"\x0b", R"("\u000b")"},
        {"\x0e\x1b\x1f", R"("\u000e\u001b\u001f")"},
        {"\x7f", R"("\u007f")"},
        {" /", R"(" /")"},
        // Non-ASCII stays UTF-8: two-, three- and four-byte sequences.
        {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"\xc2\x85", "\"\xc2\x85\""},
        // Invalid UTF-8 becomes U+FFFD, once per maximal invalid sequence.
        {"a\xff", "\"a\xef\xbf\xbd\""},
        {"\xe2\x82", "\"\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        // The order of the runner's edge case: quote, backslash, tab, 0x01.
        {"a\"b\\c\td\x01", R"("a\"b\\c\td\u0001")"},
    };
    for (const Case& c : cases) {
        const std::string actual = json_string(c.input);
        if (actual != c.expected) {
            fail("json_string(" + std::string(c.input) + ") gave " + actual + ", expected " +
                 std::string(c.expected));
        }
    }
}

// Whatever the bytes, the literal is valid UTF-8 with no raw control
// character, and only the escapes open with a backslash.
void every_byte_gives_a_valid_literal() {
    // The counter is an int because an 8-bit one would wrap before reaching 256 and loop forever.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const std::string literal = json_string(std::string_view(&byte, 1));
        // Drops the surrounding quotes, so that the checks on the body do not trip over them.
        const std::string body = literal.substr(1, literal.size() - 2);
        // utf8_lossy replaces invalid sequences, so getting the same text back means the literal
        // was valid UTF-8.
        bool clean = literal.front() == '"' && literal.back() == '"' &&
                     test_runner::utf8_lossy(literal) == literal;
        for (const char c : body) {
            const auto u = static_cast<unsigned char>(c);
            clean = clean && u >= 0x20 && u != 0x7f;
        }
        // A quote may appear in the body just for the input byte 0x22, where the body is exactly a
        // backslash and a quote.
        clean = clean && (body.find('"') == std::string::npos || body == "\\\"");
        if (!clean) {
            fail("byte " + std::to_string(b) + " gave " + literal);
        }
    }
}

void seconds_use_shortest_fixed_form() {
    struct Case {
        double seconds;
        std::string_view expected;
    };
    // 1e-7 and 1e22 are here because a shortest form that allowed exponents would use one for
    // them. Two thirds stops at sixteen digits, enough to read back as the same double.
    static constexpr Case cases[] = {
        {0.0, "0"},
        {0.5, "0.5"},
        {1.0, "1"},
        {60.0, "60"},
        {1e-7, "0.0000001"},
        {123456789.125, "123456789.125"},
        {0.1, "0.1"},
        {0.012345678, "0.012345678"},
        {2.0 / 3.0, "0.6666666666666666"},
        {1e22, "10000000000000000000000"},
    };
    for (const Case& c : cases) {
        assert_eq(json_seconds(c.seconds), c.expected);
    }
    // JSON has no spelling for these; they must not leak out as "inf"/"nan".
    assert_eq(json_seconds(std::numeric_limits<double>::infinity()), "0");
    assert_eq(json_seconds(std::numeric_limits<double>::quiet_NaN()), "0");
}

void seconds_read_back_exactly() {
    // 5e-324 and 1.797...e308 are the smallest and largest positive doubles. Without an exponent
    // they need 326 and 309 characters, so they also test the room for long results.
    static constexpr double values[] = {
        0.3, 1.0 / 3.0, 299.999999999, 5e-324, 1.7976931348623157e308, 0.000123, 86400.25,
    };
    for (const double value : values) {
        const std::string text = json_seconds(value);
        // from_chars leaves this untouched when it fails, and -1 equals none of the values, so a
        // failed parse cannot pass for a match.
        double read_back = -1;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), read_back);
        // The end pointer must reach the end of the text, as from_chars would otherwise accept a
        // number followed by stray characters. The comparison is exact on purpose, with no
        // tolerance.
        if (text.find_first_of("eE") != std::string::npos || parsed.ec != std::errc{} ||
            parsed.ptr != text.data() + text.size() || read_back != value) {
            fail("json_seconds gave " + text + " which does not read back exactly");
        }
    }
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(escapes_each_byte_class),
    TEST_RUNNER_UNIT_TEST(every_byte_gives_a_valid_literal),
    TEST_RUNNER_UNIT_TEST(seconds_use_shortest_fixed_form),
    TEST_RUNNER_UNIT_TEST(seconds_read_back_exactly),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
