/*
 * Turns status words into labels, weighing a whole list for fulfillments but a single update for
 * tracking.
 */
#include "service/shopify_sync/shipments.hpp"

#include <algorithm>
#include <string_view>

namespace service::shopify_sync {

std::optional<std::string> fulfillment_status_label(
    std::span<const ShopifyFulfillment> fulfillments) {
    const auto any_with = [&](std::string_view status) {
        return std::any_of(fulfillments.begin(), fulfillments.end(),
                           [&](const ShopifyFulfillment& f) { return f.status == status; });
    };
    // Each check scans the whole list, so {"fulfilled", "in_transit"} fails here and gives "In
    // Transit" at the next one.
    if (any_with("delivered")) {
        return "Delivered";
    }
    if (any_with("in_transit")) {
        return "In Transit";
    }
    if (any_with("fulfilled")) {
        return "Shipped";
    }
    // std::any_of is false for an empty range, so an empty list also gets this far.
    if (fulfillments.empty()) {
        return std::nullopt;
    }
    return "Pending";
}

std::string tracking_status_label(const TrackingUpdate& update) {
    if (update.status == "delivered") {
        return "Delivered";
    }
    if (update.status == "in_transit") {
        return "In Transit";
    }
    if (update.status == "label_created") {
        return "Packing";
    }
    return "Unknown";
}

}  // namespace service::shopify_sync
