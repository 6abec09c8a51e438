// Fault: the result is always empty.
#include "service/shopify_sync/recipients.hpp"

namespace service::shopify_sync {

std::vector<LinkedRecipient> link_recipients(std::span<const Recipient> /*recipients*/,
                                             std::span<const ShopifyCustomer> /*customers*/) {
    return {};
}

}  // namespace service::shopify_sync
