#pragma once

// The linker's walk, shared by `link_recipients` and by tests that count the
// work it does: the key builder and the username comparison are parameters.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/shopify_sync/recipients.hpp"

namespace service::shopify_sync::detail {

// The recipient's username with Unicode white space trimmed from both ends
// and ASCII letters lowercased; every other byte is kept as it is.
[[nodiscard]] std::string lookup_key(std::string_view username);

// `make_key(username)` is called once per recipient that has a username, and
// `equal(key, stored_username)` at most once per recipient and customer.
template <class MakeKey, class Equal>
[[nodiscard]] std::vector<LinkedRecipient> link_recipients_with(
    std::span<const Recipient> recipients, std::span<const ShopifyCustomer> customers,
    MakeKey&& make_key, Equal&& equal) {
    std::vector<LinkedRecipient> linked;
    linked.reserve(recipients.size());
    for (const Recipient& recipient : recipients) {
        const ShopifyCustomer* match = nullptr;
        if (recipient.discord_username) {
            const std::string key = make_key(std::string_view(*recipient.discord_username));
            for (const ShopifyCustomer& customer : customers) {
                if (customer.discord_username &&
                    equal(std::string_view(key), std::string_view(*customer.discord_username))) {
                    match = &customer;
                    break;
                }
            }
        }
        LinkedRecipient entry{recipient.record_id, recipient.id, std::nullopt, {}};
        if (match != nullptr) {
            entry.shopify_customer_id = match->id;
        } else {
            entry.missing_fields.emplace_back("shopify_customer_id");
        }
        linked.push_back(std::move(entry));
    }
    return linked;
}

}  // namespace service::shopify_sync::detail
