// The recipient linker: its lookup key, its first-match walk, the entries it
// builds and what it costs.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/shopify_sync/recipients.hpp"
#include "shopify_sync/linking.hpp"
#include "test_runner/test_runner.hpp"

using service::shopify_sync::link_recipients;
using service::shopify_sync::LinkedRecipient;
using service::shopify_sync::Recipient;
using service::shopify_sync::ShopifyCustomer;
using test_runner::assert_eq;
using test_runner::at;
using test_runner::display;

namespace {

using OptionalText = std::optional<std::string>;

// Checks link_recipients by its results and, in the last test, by the work it does. The builders
// recipient and customer set the ids and the username and leave the other fields absent or empty;
// describe turns entries and records into text, so a failed assert_eq shows their fields side by
// side. linked_id reduces a pair of usernames to the linked customer id, which the two tests of
// the lookup key run over tables of cases. The last test puts counting wrappers around the key
// builder and the comparison, then compares its result with that of the public function.
Recipient recipient(const std::string& id, OptionalText username) {
    return Recipient{id,
                     std::move(username),
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     "r-" + id,
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     {},
                     {}};
}

// The username is optional so that a test can store an absent one or an empty one, which the
// linker treats differently.
ShopifyCustomer customer(std::string id, OptionalText username) {
    return ShopifyCustomer{std::move(id), std::nullopt, std::move(username)};
}

// Gives one line per entry, such as r-1|1|Some("c-alice")|[], with None for an absent customer id.
std::string describe(const LinkedRecipient& entry) {
    return entry.record_id + "|" + entry.id + "|" + display(entry.shopify_customer_id) + "|" +
           display(entry.missing_fields);
}

std::vector<std::string> describe(const std::vector<LinkedRecipient>& linked) {
    std::vector<std::string> lines;
    for (const LinkedRecipient& entry : linked) {
        lines.push_back(describe(entry));
    }
    return lines;
}

// Writes out all the fields set in recipient(), so a change the linker made to its input would
// show in the comparison with an earlier copy.
std::string describe(const Recipient& r) {
    return r.id + "|" + display(r.discord_username) + "|" + display(r.optional_text_1) + "|" +
           display(r.optional_text_2) + "|" + display(r.optional_text_3) + "|" + r.record_id + "|" +
           display(r.optional_text_4) + "|" + display(r.optional_text_5) + "|" +
           display(r.optional_text_6) + "|" + display(r.optional_text_7) + "|" +
           display(r.optional_text_8) + "|" + display(r.text_list_1) + "|" + display(r.text_list_2);
}

std::string describe(const ShopifyCustomer& c) {
    return c.id + "|" + display(c.optional_text_1) + "|" + display(c.discord_username);
}

// UTF-8 of a code point, written out here rather than taken from the code
// under test.
std::string utf8(char32_t cp) {
    std::string out;
    // One to three bytes reach up to U+FFFF, enough for the white space tested here, whose highest
    // code point is U+3000.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For U+00A0, 0xA0 >> 6 is 2 and gives 0xC2; the low six bits, 0x20, give 0xA0.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // For U+3000 the three parts are 3, 0 and 0, which gives E3 80 80.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The customer id the recipient with `username` is linked to when the only
// candidates are a decoy and a customer storing `stored`.
OptionalText linked_id(const OptionalText& username, const OptionalText& stored) {
    const std::vector<Recipient> recipients = {recipient("1", username)};
    // The decoy stands first, so a linker that simply took the first customer would return "decoy"
    // and fail whatever the case expects.
    const std::vector<ShopifyCustomer> customers = {customer("decoy", "zzz"),
                                                    customer("hit", stored)};
    return at(link_recipients(recipients, customers), 0).shopify_customer_id;
}

struct KeyCase {
    std::string_view name;
    OptionalText username;
    OptionalText stored;
    // True expects the id "hit", false expects no link at all.
    bool matches;
};

TEST_RUNNER_TEST(lookup_key_trims_white_space_and_lowercases_ascii_only) {
    // Only the recipient's username is trimmed and folded; the stored one is compared byte for
    // byte. So "  Alice\t" finds "alice", while "Alice" does not find a stored "Alice", its key
    // being "alice". Malformed UTF-8 counts as text, and trimming removes whole characters:
    // "alice\xE3\xC2\xA0" loses the no-break space C2 A0 and keeps the stray E3.
    const KeyCase cases[] = {
        {"plain", "alice", "alice", true},
        {"spaces, capital and tab", "  Alice\t", "alice", true},
        {"all capitals", "ALICE", "alice", true},
        {"stored capital never matches", "Alice", "Alice", false},
        {"stored trailing space never matches", "alice", "alice ", false},
        {"stored leading space never matches", " alice", " alice", false},
        {"non-ASCII capital keeps its case", "\xC3\x80LICE", "\xC3\x80lice", true},
        {"non-ASCII lower case is another letter", "\xC3\x80LICE", "\xC3\xA0lice", false},
        {"inner space stays", "al ice", "alice", false},
        {"inner no-break space stays", "al\xC2\xA0ice", "al\xC2\xA0ice", true},
        {"bytes next to A-Z stay", "@[`{", "@[`{", true},
        {"bytes next to A-Z are not folded", "@[", "`{", false},
        {"empty username matches empty stored", "", "", true},
        {"white space only gives the empty key", " \t\xE3\x80\x80", "", true},
        {"absent username matches nothing", std::nullopt, "", false},
        {"absent stored username never matches", "", std::nullopt, false},
        {"zero width space is not white space",
         "\xE2\x80\x8B"
         "alice",
         "alice", false},
        {"U+0084 is not white space",
         "\xC2\x84"
         "alice",
         "alice", false},
        {"U+180E is not white space", "alice\xE1\xA0\x8E", "alice", false},
        {"byte-order mark is not white space",
         "\xEF\xBB\xBF"
         "alice",
         "alice", false},
        {"overlong space is not white space",
         "\xC0\xA0"
         "alice",
         "\xC0\xA0"
         "alice",
         true},
        {"truncated lead byte kept",
         "\xC2"
         "alice",
         "\xC2"
         "alice",
         true},
        {"truncated U+3000 kept", "alice\xE3\x80", "alice\xE3\x80", true},
        {"lone continuation kept", "alice\xA0", "alice\xA0", true},
        {"invalid byte, then white space", "\xFF\xC2\xA0", "\xFF", true},
        {"white space after a stray lead byte", "alice\xE3\xC2\xA0", "alice\xE3", true},
    };
    for (const KeyCase& c : cases) {
        const OptionalText expected = c.matches ? OptionalText("hit") : std::nullopt;
        // The case name stands on both sides so that a failure tells which row broke.
        assert_eq(std::string(c.name) + ": " + display(linked_id(c.username, c.stored)),
                  std::string(c.name) + ": " + display(expected));
    }
}

TEST_RUNNER_TEST(every_unicode_white_space_character_is_trimmed_at_both_ends) {
    // These 25 code points are the ones with the Unicode White_Space property. U+200B, U+180E and
    // U+FEFF lack it and are covered as plain text in the test above.
    const char32_t white_space[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                    0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000};
    for (const char32_t cp : white_space) {
        const std::string space = utf8(cp);
        // Eight characters are ample, as the largest value needs four hex digits. to_chars writes
        // no terminating zero, so the string is built up to the returned end pointer.
        std::array<char, 8> hex{};
        const auto end =
            std::to_chars(hex.data(), hex.data() + hex.size(), static_cast<std::uint32_t>(cp), 16)
                .ptr;
        const std::string name = "U+" + std::string(hex.data(), end);
        // Two in a row show that trimming repeats until it meets a letter instead of taking off a
        // single character.
        assert_eq(name + " leading: " + display(linked_id(space + space + "Alice", "alice")),
                  name + " leading: " + display(OptionalText("hit")));
        assert_eq(name + " trailing: " + display(linked_id("Alice" + space + space, "alice")),
                  name + " trailing: " + display(OptionalText("hit")));
        // Inside the name the character has to stay in the key, which then differs from "alice"
        // and links to nothing.
        assert_eq(name + " inside: " + display(linked_id("al" + space + "ice", "alice")),
                  name + " inside: " + display(OptionalText()));
    }
}

TEST_RUNNER_TEST(entries_follow_recipient_order_and_keep_unmatched_recipients) {
    const std::vector<Recipient> recipients = {recipient("1", "alice"), recipient("2", "bob"),
                                               recipient("3", "nope"),
                                               recipient("4", std::nullopt)};
    const std::vector<std::string> expected = {
        R"(r-1|1|Some("c-alice")|[])",
        R"(r-2|2|Some("c-bob")|[])",
        R"(r-3|3|None|["shopify_customer_id"])",
        R"(r-4|4|None|["shopify_customer_id"])",
    };
    const std::vector<ShopifyCustomer> customers = {customer("c-alice", "alice"),
                                                    customer("c-bob", "bob")};
    assert_eq(describe(link_recipients(recipients, customers)), expected);
    // No username occurs twice among the customers, so their order must not affect the result.
    const std::vector<ShopifyCustomer> swapped = {customers[1], customers[0]};
    assert_eq(describe(link_recipients(recipients, swapped)), expected);

    // Having no customers is not an error: each recipient still gets its entry. Only an empty
    // recipient list gives an empty result.
    assert_eq(describe(link_recipients(recipients, std::vector<ShopifyCustomer>{})),
              std::vector<std::string>{
                  R"(r-1|1|None|["shopify_customer_id"])",
                  R"(r-2|2|None|["shopify_customer_id"])",
                  R"(r-3|3|None|["shopify_customer_id"])",
                  R"(r-4|4|None|["shopify_customer_id"])",
              });
    assert_eq(link_recipients(std::vector<Recipient>{}, customers).size(), std::size_t{0});
}

TEST_RUNNER_TEST(first_customer_with_the_key_is_linked_and_never_used_up) {
    // Both "alice" and the empty username are stored twice, so a link to "second" or "empty-2"
    // would show a wrong walk. Three recipients share the key "alice" and must all get "first",
    // which fails if a customer is taken out once linked. The leading customer without a username
    // must not be taken for an empty one.
    const std::vector<ShopifyCustomer> customers = {
        customer("no-name", std::nullopt), customer("empty", ""), customer("first", "alice"),
        customer("second", "alice"), customer("empty-2", "")};
    const std::vector<Recipient> recipients = {recipient("1", "alice"), recipient("2", "ALICE"),
                                               recipient("3", "alice"), recipient("4", ""),
                                               recipient("5", std::nullopt)};
    assert_eq(describe(link_recipients(recipients, customers)),
              std::vector<std::string>{
                  R"(r-1|1|Some("first")|[])",
                  R"(r-2|2|Some("first")|[])",
                  R"(r-3|3|Some("first")|[])",
                  R"(r-4|4|Some("empty")|[])",
                  R"(r-5|5|None|["shopify_customer_id"])",
              });
}

TEST_RUNNER_TEST(result_is_independent_of_inputs_that_stay_unchanged) {
    // Declared outside the block so that it outlives the inputs, and the last check reads the
    // entries after the recipients and customers are gone.
    std::vector<LinkedRecipient> linked;
    {
        std::vector<Recipient> recipients = {recipient("1", " Alice "), recipient("2", "bob")};
        // Fills two fields that recipient() leaves empty, so the comparison with the copy covers
        // more than absent values.
        recipients[0].optional_text_4 = "kept";
        recipients[0].text_list_2 = {"a", "b"};
        const std::vector<ShopifyCustomer> customers = {customer("c-alice", "alice")};
        const std::vector<Recipient> recipients_before = recipients;
        const std::vector<ShopifyCustomer> customers_before = customers;

        linked = link_recipients(recipients, customers);

        for (std::size_t i = 0; i < recipients.size(); ++i) {
            assert_eq(describe(recipients[i]), describe(recipients_before[i]));
        }
        assert_eq(describe(at(customers, 0)), describe(at(customers_before, 0)));
        // Changed after linking: the entry must still read r-1 and 1 below, which shows that it
        // holds strings of its own.
        recipients[0].record_id = "changed";
        recipients[0].id = "changed";
    }
    assert_eq(describe(linked), std::vector<std::string>{
                                    R"(r-1|1|Some("c-alice")|[])",
                                    R"(r-2|2|None|["shopify_customer_id"])",
                                });
}

TEST_RUNNER_TEST(record_copies_are_deep_and_keep_absent_fields_absent) {
    ShopifyCustomer original = customer("c", std::nullopt);
    const ShopifyCustomer copy = original;
    assert_eq(describe(copy), std::string("c|None|None"));
    // The copy must go on printing None, which rules out both shared storage and an absent
    // username turning into an empty one.
    original.discord_username = "";
    original.id = "changed";
    assert_eq(describe(copy), std::string("c|None|None"));

    Recipient absent = recipient("1", std::nullopt);
    Recipient empty = recipient("1", "");
    // If absent and empty usernames printed alike, the text comparisons in these tests would miss
    // a mix-up of the two.
    assert_eq(describe(absent) == describe(empty), false);
    empty.text_list_1.push_back("x");
    const Recipient empty_copy = empty;
    // Writes into an existing element and does not replace the list, so a copy that shared its
    // elements would be found out.
    empty.text_list_1[0] = "changed";
    assert_eq(empty_copy.text_list_1, std::vector<std::string>{"x"});
}

// Counts the linker's work through its key builder and comparison, which the
// public function fills with the real ones.
TEST_RUNNER_TEST(linker_builds_each_key_once_and_compares_each_pair_at_most_once) {
    const std::vector<ShopifyCustomer> customers = {
        customer("x", "x"), customer("none", std::nullopt), customer("a1", "alice"),
        customer("a2", "alice")};
    const std::vector<Recipient> recipients = {recipient("1", " Alice"),
                                               recipient("2", std::nullopt), recipient("3", "bob"),
                                               recipient("4", "ALICE")};
    std::size_t keys_built = 0;
    std::size_t comparisons = 0;
    // A pair is named by the number of keys built so far and the address of the stored text. The
    // address tells a1 from a2, though both store "alice". This relies on the linker passing views
    // of the customers' own strings and building a recipient's key before comparing with it.
    std::set<std::pair<std::size_t, const char*>> pairs;
    bool repeated_pair = false;

    const std::vector<LinkedRecipient> counted =
        service::shopify_sync::detail::link_recipients_with(
            recipients, customers,
            [&](std::string_view username) {
                // Recipient 2 has no username and builds no key, so the numbers 1, 2 and 3 stand
                // for recipients 1, 3 and 4.
                ++keys_built;
                return service::shopify_sync::detail::lookup_key(username);
            },
            [&](std::string_view key, std::string_view stored) {
                ++comparisons;
                // emplace returns false in second when the pair is already in the set, and |=
                // keeps that result for the rest of the run.
                repeated_pair |= !pairs.emplace(keys_built, stored.data()).second;
                return key == stored;
            });

    // Keys for the three recipients with a username; comparisons stop at the
    // first match (2 + 3 + 2) and skip the customer without a username.
    assert_eq(keys_built, std::size_t{3});
    assert_eq(comparisons, std::size_t{7});
    assert_eq(repeated_pair, false);
    // Ties the counts to the public function: they describe its work only if both calls give the
    // same entries.
    assert_eq(describe(counted), describe(link_recipients(recipients, customers)));
}

}  // namespace
