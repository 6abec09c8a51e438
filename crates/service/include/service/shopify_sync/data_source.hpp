#pragma once

// The read-only port through which the core reads shop data, and the
// in-memory implementation of it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/shopify_sync/shipments.hpp"

namespace service::shopify_sync {

struct ShopifyTaggedRecord {
    std::string text_1;
    std::optional<std::string> optional_text_1;
    std::string text_2;
    std::string text_3;
    std::string text_4;
    std::optional<std::string> optional_text_2;
    std::optional<std::string> optional_text_3;
    // Matched by `find_by_tag`, ASCII letter case aside.
    std::vector<std::string> tags;
};

// Every operation returns a fresh list of copies that the caller owns; a
// missing key gives an empty list, never an error.
class ShopifyDataSource {
  public:
    virtual ~ShopifyDataSource() = default;

    [[nodiscard]] virtual std::vector<ShopifyOrder> orders_for_customer(
        std::string_view customer_id) const = 0;
    [[nodiscard]] virtual std::vector<ShopifyFulfillment> fulfillments_for_order(
        std::string_view order_id) const = 0;
    [[nodiscard]] virtual std::vector<TrackingUpdate> tracking_for_order(
        std::string_view order_id) const = 0;
    // Records with a tag equal to `tag` once ASCII letters are folded, each
    // once, in the source's order. `page_size_hint` is how many records a
    // source that fetches in pages may ask for per request; it never changes
    // the result, and a source without pages ignores it.
    [[nodiscard]] virtual std::vector<ShopifyTaggedRecord> find_by_tag(
        std::string_view tag, std::size_t page_size_hint) const = 0;

  protected:
    ShopifyDataSource() = default;
    ShopifyDataSource(const ShopifyDataSource&) = default;
    ShopifyDataSource(ShopifyDataSource&&) = default;
    ShopifyDataSource& operator=(const ShopifyDataSource&) = default;
    ShopifyDataSource& operator=(ShopifyDataSource&&) = default;
};

// Shop data held in memory. The maps are keyed by the exact text (byte
// comparison, so case-sensitive) and never iterated; lookups go by key alone,
// without checking the records' own id fields.
class InMemoryShopifySource final : public ShopifyDataSource {
  public:
    InMemoryShopifySource(
        std::unordered_map<std::string, std::vector<ShopifyOrder>> orders_by_customer,
        std::unordered_map<std::string, std::vector<ShopifyFulfillment>> fulfillments_by_order,
        std::unordered_map<std::string, std::vector<TrackingUpdate>> tracking_by_order,
        std::vector<ShopifyTaggedRecord> tagged_records);

    [[nodiscard]] std::vector<ShopifyOrder> orders_for_customer(
        std::string_view customer_id) const override;
    [[nodiscard]] std::vector<ShopifyFulfillment> fulfillments_for_order(
        std::string_view order_id) const override;
    [[nodiscard]] std::vector<TrackingUpdate> tracking_for_order(
        std::string_view order_id) const override;
    // Ignores `page_size_hint`: everything is already in memory.
    [[nodiscard]] std::vector<ShopifyTaggedRecord> find_by_tag(
        std::string_view tag, std::size_t page_size_hint) const override;

    std::unordered_map<std::string, std::vector<ShopifyOrder>> orders_by_customer;
    std::unordered_map<std::string, std::vector<ShopifyFulfillment>> fulfillments_by_order;
    std::unordered_map<std::string, std::vector<TrackingUpdate>> tracking_by_order;
    std::vector<ShopifyTaggedRecord> tagged_records;
};

}  // namespace service::shopify_sync
