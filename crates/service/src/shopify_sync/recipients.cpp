/*
 * Links recipients to customers by running the shared walk with `lookup_key` and `same_bytes`.
 */
#include "service/shopify_sync/recipients.hpp"

#include "linking.hpp"

namespace service::shopify_sync {

std::vector<LinkedRecipient> link_recipients(std::span<const Recipient> recipients,
                                             std::span<const ShopifyCustomer> customers) {
    return detail::link_recipients_with(recipients, customers, detail::lookup_key,
                                        [](std::string_view key, std::string_view stored) {
                                            // Only the key was lowercased: recipient "Ann" looks
                                            // for "ann" and misses a customer stored as "Ann".
                                            return detail::same_bytes(key, stored);
                                        });
}

}  // namespace service::shopify_sync
