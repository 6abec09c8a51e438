#pragma once

// Recipients, the people goods are sent to, and their link to the shop's
// customers by Discord username.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace service::shopify_sync {

struct Recipient {
    std::string id;
    // The only field the linker matches on.
    std::optional<std::string> discord_username;
    std::optional<std::string> optional_text_1;
    std::optional<std::string> optional_text_2;
    std::optional<std::string> optional_text_3;
    std::string record_id;
    std::optional<std::string> optional_text_4;
    std::optional<std::string> optional_text_5;
    std::optional<std::string> optional_text_6;
    std::optional<std::string> optional_text_7;
    std::optional<std::string> optional_text_8;
    std::vector<std::string> text_list_1;
    std::vector<std::string> text_list_2;
};

struct ShopifyCustomer {
    std::string id;
    std::optional<std::string> optional_text_1;
    // Compared as stored: never trimmed or lowercased.
    std::optional<std::string> discord_username;
};

struct LinkedRecipient {
    std::string record_id;
    std::string id;
    // Absent exactly when `missing_fields` is {"shopify_customer_id"}.
    std::optional<std::string> shopify_customer_id;
    std::vector<std::string> missing_fields;
};

// One entry per recipient, in recipient order. A recipient's username is
// trimmed of Unicode white space and its ASCII letters lowercased; the first
// customer whose stored username equals that key byte for byte is its match.
// Unmatched recipients stay in the result with "shopify_customer_id" missing.
[[nodiscard]] std::vector<LinkedRecipient> link_recipients(
    std::span<const Recipient> recipients, std::span<const ShopifyCustomer> customers);

}  // namespace service::shopify_sync
