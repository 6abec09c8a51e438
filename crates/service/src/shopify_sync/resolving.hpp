#pragma once

// The resolver's steps, shared by `normalize_shipment_truth` and by the
// faulty resolvers the test suite is checked against: the labelling of the
// fulfillment side is a parameter.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "service/shopify_sync/shipment_truth.hpp"

namespace service::shopify_sync::detail {

// Ids order as unsigned bytes; std::string's comparison does exactly that.
static_assert(std::char_traits<char>::lt('\x7f', static_cast<char>(0x80)));

// `label_fulfillments(fulfillments)` gives the fulfillment side's label.
template <class LabelFulfillments>
[[nodiscard]] ShipmentTruth resolve_shipment_truth_with(const ShopifyDataSource& source,
                                                        std::string_view customer_id,
                                                        LabelFulfillments&& label_fulfillments) {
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
        label_fulfillments(fulfillments),
        tracking.empty() ? std::nullopt : std::optional(tracking_status_label(tracking.back())),
    };
}

}  // namespace service::shopify_sync::detail
