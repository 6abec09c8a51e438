#pragma once

// The linker's walk, shared by `link_recipients` and by tests that count the
// work it does: the key builder and the username comparison are parameters.

#include <cstdint>
#include <cstring>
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

// Whether two byte strings are equal. Usernames are short, and the linker
// compares one with every customer's: up to 16 bytes are compared with two
// overlapping word loads a side instead of a library call.
[[nodiscard]] inline bool same_bytes(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    const auto word = [](const char* at, auto width) {
        decltype(width) value;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    if (size >= 8 && size <= 16) {
        const std::uint64_t wide = 0;
        return ((word(a.data(), wide) ^ word(b.data(), wide)) |
                (word(a.data() + size - 8, wide) ^ word(b.data() + size - 8, wide))) == 0;
    }
    if (size >= 4 && size < 8) {
        const std::uint32_t narrow = 0;
        return ((word(a.data(), narrow) ^ word(b.data(), narrow)) |
                (word(a.data() + size - 4, narrow) ^ word(b.data() + size - 4, narrow))) == 0;
    }
    return a == b;
}

// `make_key(username)` is called once per recipient that has a username, and
// `equal(key, stored_username)` at most once per recipient and customer.
template <class MakeKey, class Equal>
[[nodiscard]] std::vector<LinkedRecipient> link_recipients_with(
    std::span<const Recipient> recipients, std::span<const ShopifyCustomer> customers,
    MakeKey&& make_key, Equal&& equal) {
    // The customers' usernames side by side, in customer order: every
    // recipient walks them, and a walk over these small entries stays in
    // cache where one over the whole records would not.
    struct Candidate {
        std::string_view username;
        const ShopifyCustomer* customer;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(customers.size());
    for (const ShopifyCustomer& customer : customers) {
        if (customer.discord_username) {
            candidates.push_back({std::string_view(*customer.discord_username), &customer});
        }
    }

    std::vector<LinkedRecipient> linked;
    linked.reserve(recipients.size());
    for (const Recipient& recipient : recipients) {
        const ShopifyCustomer* match = nullptr;
        if (recipient.discord_username) {
            const std::string key = make_key(std::string_view(*recipient.discord_username));
            for (const Candidate& candidate : candidates) {
                if (equal(std::string_view(key), candidate.username)) {
                    match = candidate.customer;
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
