#include "service/shopify_sync/shipment_truth.hpp"

#include <algorithm>
#include <string>

namespace service::shopify_sync {

// Ids order as unsigned bytes; std::string's comparison does exactly that.
static_assert(std::char_traits<char>::lt('\x7f', static_cast<char>(0x80)));

ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                       std::string_view customer_id) {
    std::vector<ShopifyOrder> orders = source.orders_for_customer(customer_id);
    if (orders.empty()) {
        return ShipmentTruth{std::nullopt, std::nullopt, std::nullopt};
    }
    // A prefix sorts first, and ids never compare as numbers. The stable sort
    // leaves the last of equal ids last.
    std::stable_sort(orders.begin(), orders.end(),
                     [](const ShopifyOrder& a, const ShopifyOrder& b) { return a.id < b.id; });
    const ShopifyOrder& chosen = orders.back();

    const std::vector<ShopifyFulfillment> fulfillments = source.fulfillments_for_order(chosen.id);
    const std::vector<TrackingUpdate> tracking = source.tracking_for_order(chosen.id);

    return ShipmentTruth{
        chosen.id,
        fulfillment_status_label(fulfillments),
        tracking.empty() ? std::nullopt : std::optional(tracking_status_label(tracking.back())),
    };
}

}  // namespace service::shopify_sync
