#pragma once

#include <string_view>

#include "service/shopify_sync/data_source.hpp"
#include "service/shopify_sync/shipments.hpp"

namespace service::shopify_sync {

// Where the customer's shipment stands: the order with the greatest id
// (byte order; the last of equal ids as the source lists them), labelled from
// all of its fulfillments and from its last tracking update. Asks the source
// for the customer's orders once, then, when there is an order, for that
// order's fulfillments and its tracking updates, once each and in that order.
// `customer_id` reaches the source unchanged.
[[nodiscard]] ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                                     std::string_view customer_id);

}  // namespace service::shopify_sync
