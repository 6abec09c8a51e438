// Fault: unmatched recipients do not name their missing customer id.
#include "service/shopify_sync/recipients.hpp"
#include "shopify_sync/linking.hpp"

namespace service::shopify_sync {

// Links with the shared linker, the real key builder and an exact comparison, then empties
// missing_fields in each entry, so the result differs from a correct one only in that list.
std::vector<LinkedRecipient> link_recipients(std::span<const Recipient> recipients,
                                             std::span<const ShopifyCustomer> customers) {
    std::vector<LinkedRecipient> linked = detail::link_recipients_with(
        recipients, customers, detail::lookup_key,
        [](std::string_view key, std::string_view stored) { return key == stored; });
    for (LinkedRecipient& entry : linked) {
        entry.missing_fields.clear();
    }
    return linked;
}

}  // namespace service::shopify_sync
