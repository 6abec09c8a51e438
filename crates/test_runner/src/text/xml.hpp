#pragma once

#include <string>
#include <string_view>

namespace test_runner {

// Captured output as one or more CDATA sections: "]]>" and "<?" are split
// across sections and each line feed or carriage return becomes "&#xA;" or
// "&#xD;" between sections, so the report stays on one line and reads back
// byte for byte. Bytes that are not valid UTF-8 become U+FFFD.
// Characters XML 1.0 cannot carry at all, not even in CDATA (controls other
// than tab, line feed and carriage return, and U+FFFE/U+FFFF), are written
// as the visible text "\u" + four lower-case hex digits, as JSON spells them.
[[nodiscard]] std::string cdata_wrap(std::string_view bytes);

// `text` for a double-quoted attribute value: the five XML specials as
// entities, tab and line breaks as character references (so they survive
// attribute normalisation), and the characters XML cannot carry as the same
// visible "\u" form as in CDATA. Invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::string xml_attribute(std::string_view text);

}  // namespace test_runner
