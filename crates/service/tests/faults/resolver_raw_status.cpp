// Fault: the fulfillment side reports the raw status instead of its label.
#include "service/shopify_sync/shipment_truth.hpp"
#include "shopify_sync/resolving.hpp"

namespace service::shopify_sync {

ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                       std::string_view customer_id) {
    return detail::resolve_shipment_truth_with(
        source, customer_id,
        [](const std::vector<ShopifyFulfillment>& fulfillments) -> std::optional<std::string> {
            if (fulfillments.empty()) {
                return std::nullopt;
            }
            return fulfillments.back().status;
        });
}

}  // namespace service::shopify_sync
