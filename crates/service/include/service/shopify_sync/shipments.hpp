#pragma once

// A customer's shipping data and the two status vocabularies that turn raw
// status words into display labels.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace service::shopify_sync {

struct ShopifyOrder {
    std::string id;
    std::string customer_id;
    std::vector<std::string> extra_texts;
};

struct ShopifyFulfillment {
    std::string order_id;
    // The only field the fulfillment label reads.
    std::string status;
    std::optional<std::string> shipment_status;
    std::vector<std::string> extra_texts;
};

// One carrier report; the last of an order's list is the current one.
struct TrackingUpdate {
    std::string order_id;
    std::string status;
};

struct ShipmentTruth {
    // Absent only when the customer has no order; then so are both labels.
    std::optional<std::string> order_id;
    // "Delivered", "In Transit", "Shipped" or "Pending".
    std::optional<std::string> fulfillment_status;
    // "Delivered", "In Transit", "Packing" or "Unknown".
    std::optional<std::string> tracking_status;
};

// The most advanced recognised status among the fulfillments of one order,
// in any order: "delivered" over "in_transit" over "fulfilled" ("Shipped");
// "Pending" when none is recognised, absent when there are no fulfillments.
// Words match byte for byte: no case folding, no trimming.
[[nodiscard]] std::optional<std::string> fulfillment_status_label(
    std::span<const ShopifyFulfillment> fulfillments);

// "delivered", "in_transit" and "label_created" map to "Delivered",
// "In Transit" and "Packing"; any other status is "Unknown".
[[nodiscard]] std::string tracking_status_label(const TrackingUpdate& update);

}  // namespace service::shopify_sync
