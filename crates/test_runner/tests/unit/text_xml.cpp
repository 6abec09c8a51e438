// CDATA wrapping of captured output and escaping of XML attribute values.
#include <string>

#include "json_report_tools.hpp"
#include "test_runner/table.hpp"
#include "text/xml.hpp"

using test_runner::assert_eq;
using test_runner::cdata_wrap;
using test_runner::fail;
using test_runner::xml_attribute;

namespace {

using namespace std::string_view_literals;

struct Case {
    std::string_view input;
    std::string_view expected;
};

void check_cases(std::string_view what, std::string (*transform)(std::string_view),
                 std::span<const Case> cases) {
    for (const Case& c : cases) {
        const std::string actual = transform(c.input);
        if (actual != c.expected) {
            fail(std::string(what) + "(" + std::string(c.input) + ") gave " + actual +
                 ", expected " + std::string(c.expected));
        }
    }
}

void wraps_cdata_sections() {
    static constexpr Case cases[] = {
        {"", "<![CDATA[]]>"},
        {"plain", "<![CDATA[plain]]>"},
        {"a]]>b\n", "<![CDATA[a]]]]><![CDATA[>b]]>&#xA;<![CDATA[]]>"},
        {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
        {"]] >", "<![CDATA[]] >]]>"},
        {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        {"a\n\n\nb", "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>"},
        {"one\ntwo\n", "<![CDATA[one]]>&#xA;<![CDATA[two]]>&#xA;<![CDATA[]]>"},
        // Tab and DEL are legal XML characters and stay; a raw carriage
        // return would be read back as a line feed, so it is referenced.
        {"\t\x7f", "<![CDATA[\t\x7f]]>"},
        {"dos\r\nline", "<![CDATA[dos]]>&#xD;&#xA;<![CDATA[line]]>"},
        {"\r", "<![CDATA[]]>&#xD;<![CDATA[]]>"},
        {"\xe2\x82\xac", "<![CDATA[\xe2\x82\xac]]>"},
        {"bad \xff", "<![CDATA[bad \xef\xbf\xbd]]>"},
    };
    check_cases("cdata_wrap", cdata_wrap, cases);
}

// Characters XML 1.0 cannot carry even in CDATA are written as visible
// "\u" escapes instead of breaking the document.
void mends_characters_xml_cannot_carry() {
    static constexpr Case cases[] = {
        {"x\x01y", "<![CDATA[x\\u0001y]]>"},
        {"\0"sv, "<![CDATA[\\u0000]]>"},
        {"\x1b[31mred\x1b[0m", "<![CDATA[\\u001b[31mred\\u001b[0m]]>"},
        {"\x08\x0b\x0c\x0e\x1f", "<![CDATA[\\u0008\\u000b\\u000c\\u000e\\u001f]]>"},
        {"\xef\xbf\xbe\xef\xbf\xbf", "<![CDATA[\\ufffe\\uffff]]>"},
        {"\xef\xbf\xbd", "<![CDATA[\xef\xbf\xbd]]>"},
        {"]]\x01>", "<![CDATA[]]\\u0001>]]>"},
    };
    check_cases("cdata_wrap", cdata_wrap, cases);
}

// Output that itself prints "<![CDATA[" before a line break keeps it: only
// the empty sections the wrapping creates are dropped.
void keeps_printed_section_openers() {
    assert_eq(cdata_wrap("<![CDATA[\n"), "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>");
    assert_eq(cdata_wrap("<![CDATA[]]>"), "<![CDATA[<![CDATA[]]]]><![CDATA[>]]>");
}

// The five steps exactly as stated, for comparison over many inputs.
std::string wrap_by_steps(std::string_view input) {
    std::string text(input);
    const auto replace_all = [&text](std::string_view from, std::string_view to) {
        std::string out;
        std::size_t start = 0;
        for (std::size_t at; (at = text.find(from, start)) != std::string::npos;
             start = at + from.size()) {
            out.append(text, start, at - start).append(to);
        }
        text = out.append(text, start);
    };
    replace_all("]]>", "]]]]><![CDATA[>");
    replace_all("<?", "<]]><![CDATA[?");
    replace_all("\n", "]]>&#xA;<![CDATA[");
    replace_all("<![CDATA[]]>", "");
    return "<![CDATA[" + text + "]]>";
}

// Every text of up to six characters over the characters the rule cares
// about wraps exactly as the step-by-step rule does.
void matches_the_step_rule_on_all_short_texts() {
    constexpr std::string_view alphabet = "]><?\na";
    std::string text;
    const auto visit = [&](auto&& self, std::size_t depth) -> void {
        if (cdata_wrap(text) != wrap_by_steps(text)) {
            fail("cdata_wrap(" + text + ") gave " + cdata_wrap(text) + ", the rule gives " +
                 wrap_by_steps(text));
        }
        if (depth == 6) {
            return;
        }
        for (const char c : alphabet) {
            text.push_back(c);
            self(self, depth + 1);
            text.pop_back();
        }
    };
    visit(visit, 0);
}

void escapes_attribute_values() {
    static constexpr Case cases[] = {
        {"plain::name", "plain::name"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"one\ntwo\r\tthree", "one&#xA;two&#xD;&#x9;three"},
        {"ctrl\x01\x1f", "ctrl\\u0001\\u001f"},
        {"\xef\xbf\xbf", "\\uffff"},
        {"\xc3\xa9 \x7f", "\xc3\xa9 \x7f"},
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    check_cases("xml_attribute", xml_attribute, cases);
}

// Every byte value, alone and in runs, in both a CDATA section and an
// attribute, still gives a well-formed document whose text reads back as
// the escapes promise.
void every_byte_keeps_the_document_well_formed() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    bytes += "]]><?<![CDATA[\n\xef\xbf\xbe";
    const std::string document =
        "<r a=\"" + xml_attribute(bytes) + "\">" + cdata_wrap(bytes) + "</r>";
    report_tools::xmllint("every_byte", document);
    const std::string text =
        report_tools::xmllint("every_byte_text", document, {"--xpath", "string(/r)"});
    const std::string attribute =
        report_tools::xmllint("every_byte_attr", document, {"--xpath", "string(/r/@a)"});
    assert_eq(text, attribute);
    for (const std::string_view expected :
         {"\\u0000\\u0001"sv, "\\u001f !\"#"sv, "\t\n\\u000b\\u000c\r\\u000e"sv,
          "]]><?<![CDATA[\n\\ufffe"sv}) {
        if (text.find(expected) == std::string::npos) {
            fail("text read back lacks " + std::string(expected) + ": " + text);
        }
    }
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(wraps_cdata_sections),
    TEST_RUNNER_UNIT_TEST(mends_characters_xml_cannot_carry),
    TEST_RUNNER_UNIT_TEST(keeps_printed_section_openers),
    TEST_RUNNER_UNIT_TEST(matches_the_step_rule_on_all_short_texts),
    TEST_RUNNER_UNIT_TEST(escapes_attribute_values),
    TEST_RUNNER_UNIT_TEST(every_byte_keeps_the_document_well_formed),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
