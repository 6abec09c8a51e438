// Fault: orders are looked up under the upper-cased customer id.
#include <algorithm>
#include <string>

#include "service/shopify_sync/shipment_truth.hpp"

namespace service::shopify_sync {

ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                       std::string_view customer_id) {
    std::string key(customer_id);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
    std::vector<ShopifyOrder> orders = source.orders_for_customer(key);
    if (orders.empty()) {
        return ShipmentTruth{std::nullopt, std::nullopt, std::nullopt};
    }
    std::stable_sort(orders.begin(), orders.end(),
                     [](const ShopifyOrder& a, const ShopifyOrder& b) { return a.id < b.id; });
    const std::vector<ShopifyFulfillment> fulfillments =
        source.fulfillments_for_order(orders.back().id);
    const std::vector<TrackingUpdate> tracking = source.tracking_for_order(orders.back().id);
    return ShipmentTruth{
        orders.back().id,
        fulfillment_status_label(fulfillments),
        tracking.empty() ? std::nullopt : std::optional(tracking_status_label(tracking.back())),
    };
}

}  // namespace service::shopify_sync
