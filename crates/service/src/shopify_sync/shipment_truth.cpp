/*
 * Runs the shared resolver steps with `fulfillment_status_label` as the fulfillment side; the
 * lambda hands it the vector as a span.
 */
#include "service/shopify_sync/shipment_truth.hpp"

#include "shopify_sync/resolving.hpp"

namespace service::shopify_sync {

ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                       std::string_view customer_id) {
    return detail::resolve_shipment_truth_with(source, customer_id, [](const auto& fulfillments) {
        return fulfillment_status_label(fulfillments);
    });
}

}  // namespace service::shopify_sync
