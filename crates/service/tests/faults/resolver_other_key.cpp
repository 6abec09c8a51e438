// Fault: orders are looked up under the upper-cased customer id.
#include <string>

#include "service/shopify_sync/shipment_truth.hpp"
#include "shopify_sync/resolving.hpp"

namespace service::shopify_sync {

// Folds a to z to upper case in a copy of the customer id and resolves with that key, so "c1" is
// looked up as "C1" and orders stored under "c1" are missed.
ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                       std::string_view customer_id) {
    std::string key(customer_id);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
    return detail::resolve_shipment_truth_with(source, key, [](const auto& fulfillments) {
        return fulfillment_status_label(fulfillments);
    });
}

}  // namespace service::shopify_sync
