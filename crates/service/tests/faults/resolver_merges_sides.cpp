// Fault: both sides report the more advanced of the two labels.
#include <algorithm>
#include <array>
#include <string_view>

#include "service/shopify_sync/shipment_truth.hpp"

namespace service::shopify_sync {
namespace {

int progress(const std::optional<std::string>& label) {
    constexpr std::array<std::string_view, 6> stages = {"Unknown", "Pending",    "Packing",
                                                        "Shipped", "In Transit", "Delivered"};
    const auto* found = label ? std::find(stages.begin(), stages.end(), *label) : stages.end();
    return found == stages.end() ? -1 : static_cast<int>(found - stages.begin());
}

}  // namespace

ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                       std::string_view customer_id) {
    std::vector<ShopifyOrder> orders = source.orders_for_customer(customer_id);
    if (orders.empty()) {
        return ShipmentTruth{std::nullopt, std::nullopt, std::nullopt};
    }
    std::stable_sort(orders.begin(), orders.end(),
                     [](const ShopifyOrder& a, const ShopifyOrder& b) { return a.id < b.id; });
    const std::vector<ShopifyFulfillment> fulfillments =
        source.fulfillments_for_order(orders.back().id);
    const std::vector<TrackingUpdate> tracking = source.tracking_for_order(orders.back().id);
    const std::optional<std::string> shop = fulfillment_status_label(fulfillments);
    const std::optional<std::string> carrier =
        tracking.empty() ? std::nullopt : std::optional(tracking_status_label(tracking.back()));
    const std::optional<std::string> merged = progress(carrier) > progress(shop) ? carrier : shop;
    return ShipmentTruth{orders.back().id, merged, merged};
}

}  // namespace service::shopify_sync
