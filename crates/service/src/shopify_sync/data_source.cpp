/*
 * Answers shop queries from data handed over at construction: three hash maps looked up by exact
 * id, and a list of tagged records scanned from front to back. Each query returns copies, so a
 * caller may sort or change its result without touching what is stored. Ids match byte for byte,
 * while tags match without regard to ASCII case.
 */
#include "service/shopify_sync/data_source.hpp"

#include <utility>

namespace service::shopify_sync {
namespace {

template <class T>
[[nodiscard]] std::vector<T> copy_of(const std::unordered_map<std::string, std::vector<T>>& map,
                                     std::string_view key) {
    // The map's key type is std::string with the default hash, so the view has to become a string
    // before the lookup.
    const auto found = map.find(std::string(key));
    // An unknown id gives an empty list, just like an id stored with no entries.
    return found == map.end() ? std::vector<T>{} : found->second;
}

[[nodiscard]] std::string ascii_lowercase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lower;
}

}  // namespace

InMemoryShopifySource::InMemoryShopifySource(
    std::unordered_map<std::string, std::vector<ShopifyOrder>> orders_by_customer,
    std::unordered_map<std::string, std::vector<ShopifyFulfillment>> fulfillments_by_order,
    std::unordered_map<std::string, std::vector<TrackingUpdate>> tracking_by_order,
    std::vector<ShopifyTaggedRecord> tagged_records)
    : orders_by_customer(std::move(orders_by_customer)),
      fulfillments_by_order(std::move(fulfillments_by_order)),
      tracking_by_order(std::move(tracking_by_order)),
      tagged_records(std::move(tagged_records)) {}

std::vector<ShopifyOrder> InMemoryShopifySource::orders_for_customer(
    std::string_view customer_id) const {
    return copy_of(orders_by_customer, customer_id);
}

std::vector<ShopifyFulfillment> InMemoryShopifySource::fulfillments_for_order(
    std::string_view order_id) const {
    return copy_of(fulfillments_by_order, order_id);
}

std::vector<TrackingUpdate> InMemoryShopifySource::tracking_for_order(
    std::string_view order_id) const {
    return copy_of(tracking_by_order, order_id);
}

// Matches keep their stored order, and the page size has no effect: the whole result comes back at
// once.
std::vector<ShopifyTaggedRecord> InMemoryShopifySource::find_by_tag(
    std::string_view tag, std::size_t /*page_size_hint*/) const {
    const std::string query = ascii_lowercase(tag);
    std::vector<ShopifyTaggedRecord> found;
    for (const ShopifyTaggedRecord& record : tagged_records) {
        for (const std::string& candidate : record.tags) {
            if (ascii_lowercase(candidate) == query) {
                found.push_back(record);
                // One matching tag is enough; going on would return a record tagged both "VIP" and
                // "vip" twice.
                break;
            }
        }
    }
    return found;
}

}  // namespace service::shopify_sync
