// Fault: both sides report the more advanced of the two labels.
#include <algorithm>
#include <array>
#include <string_view>

#include "service/shopify_sync/shipment_truth.hpp"
#include "shopify_sync/resolving.hpp"

namespace service::shopify_sync {
namespace {

// Resolves the shipment truth with the usual label function, ranks both labels by their place in a
// fixed stage list and returns the higher one for both sides. A missing or unlisted label ranks
// -1, below "Unknown" at 0. With "In Transit" (4) and "Delivered" (5), both sides come out as
// "Delivered".
int progress(const std::optional<std::string>& label) {
    constexpr std::array<std::string_view, 6> stages = {"Unknown", "Pending",    "Packing",
                                                        "Shipped", "In Transit", "Delivered"};
    const auto* found = label ? std::find(stages.begin(), stages.end(), *label) : stages.end();
    return found == stages.end() ? -1 : static_cast<int>(found - stages.begin());
}

}  // namespace

ShipmentTruth normalize_shipment_truth(const ShopifyDataSource& source,
                                       std::string_view customer_id) {
    const ShipmentTruth truth = detail::resolve_shipment_truth_with(
        source, customer_id,
        [](const auto& fulfillments) { return fulfillment_status_label(fulfillments); });
    // The strict comparison keeps the fulfillment label on a tie, also when both rank -1.
    const std::optional<std::string> merged =
        progress(truth.tracking_status) > progress(truth.fulfillment_status)
            ? truth.tracking_status
            : truth.fulfillment_status;
    return ShipmentTruth{truth.order_id, merged, merged};
}

}  // namespace service::shopify_sync
