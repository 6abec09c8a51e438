// Integration tests of the Shopify sync core: the recipient linker and the
// shipment truth resolver, each against fixtures of its own.

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/shopify_sync/data_source.hpp"
#include "service/shopify_sync/recipients.hpp"
#include "service/shopify_sync/shipment_truth.hpp"
#include "test_runner/test_runner.hpp"

using service::shopify_sync::InMemoryShopifySource;
using service::shopify_sync::LinkedRecipient;
using service::shopify_sync::Recipient;
using service::shopify_sync::ShipmentTruth;
using service::shopify_sync::ShopifyCustomer;
using service::shopify_sync::ShopifyFulfillment;
using service::shopify_sync::ShopifyOrder;
using service::shopify_sync::ShopifyTaggedRecord;
using service::shopify_sync::TrackingUpdate;
using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::at;

TEST_RUNNER_TABLE_TEST(shopify_linker_matches_by_discord_username) {
    // The recipients differ in id, username and record id, and all their optional texts are empty.
    // Neither "1", "2", "r1" nor "r2" occurs among the customers, which leaves the username as the
    // one value the two sides share.
    const std::vector<Recipient> recipients = {
        Recipient{
            .id = "1",
            .discord_username = "alice",
            .optional_text_1 = std::nullopt,
            .optional_text_2 = std::nullopt,
            .optional_text_3 = std::nullopt,
            .record_id = "r1",
            .optional_text_4 = std::nullopt,
            .optional_text_5 = std::nullopt,
            .optional_text_6 = std::nullopt,
            .optional_text_7 = std::nullopt,
            .optional_text_8 = std::nullopt,
            .text_list_1 = {},
            .text_list_2 = {},
        },
        Recipient{
            .id = "2",
            .discord_username = "bob",
            .optional_text_1 = std::nullopt,
            .optional_text_2 = std::nullopt,
            .optional_text_3 = std::nullopt,
            .record_id = "r2",
            .optional_text_4 = std::nullopt,
            .optional_text_5 = std::nullopt,
            .optional_text_6 = std::nullopt,
            .optional_text_7 = std::nullopt,
            .optional_text_8 = std::nullopt,
            .text_list_1 = {},
            .text_list_2 = {},
        },
    };
    // The customer ids are not equal to the usernames, so the checks below can tell an id taken
    // from the customer from a username copied across.
    const std::vector<ShopifyCustomer> customers = {
        ShopifyCustomer{
            .id = "c-alice", .optional_text_1 = std::nullopt, .discord_username = "alice"},
        ShopifyCustomer{.id = "c-bob", .optional_text_1 = std::nullopt, .discord_username = "bob"},
    };

    const std::vector<LinkedRecipient> linked =
        service::shopify_sync::link_recipients(recipients, customers);

    // Results are read by position: entry 0 belongs to alice and entry 1 to bob, so the linker has
    // to keep the order of the recipients.
    assert_eq(at(linked, 0).shopify_customer_id, std::optional<std::string>("c-alice"));
    assert_eq(at(linked, 1).shopify_customer_id, std::optional<std::string>("c-bob"));
}

// A recipient without a matching customer must stay in the result, marked as incomplete, and not
// be dropped.
TEST_RUNNER_TABLE_TEST(shopify_sync_tests_preserve_recipients_with_no_shopify_match) {
    const std::vector<Recipient> recipients = {
        Recipient{
            .id = "3",
            .discord_username = "nope",
            .optional_text_1 = std::nullopt,
            .optional_text_2 = std::nullopt,
            .optional_text_3 = std::nullopt,
            .record_id = "r3",
            .optional_text_4 = std::nullopt,
            .optional_text_5 = std::nullopt,
            .optional_text_6 = std::nullopt,
            .optional_text_7 = std::nullopt,
            .optional_text_8 = std::nullopt,
            .text_list_1 = {},
            .text_list_2 = {},
        },
    };
    // With no customers at all, no username can match.
    const std::vector<ShopifyCustomer> customers;

    const std::vector<LinkedRecipient> linked =
        service::shopify_sync::link_recipients(recipients, customers);

    // The size is checked before entry 0 is read, and it also shows that the unmatched recipient
    // was kept exactly once.
    assert_eq(linked.size(), std::size_t{1});
    assert_true(!at(linked, 0).shopify_customer_id.has_value(),
                "linked[0].shopify_customer_id.is_none()");
    // The element is read before the expected list exists.
    const std::vector<std::string>& missing_fields = at(linked, 0).missing_fields;
    // The list must hold this one name and nothing else. The recipient's eight empty optional
    // texts are not reported as missing.
    assert_eq(missing_fields, std::vector<std::string>{"shopify_customer_id"});
}

// Follows one customer through the three maps: "c1" leads to order "o1", and "o1" is the key for
// both its fulfillments and its tracking updates.
TEST_RUNNER_TABLE_TEST(shopify_sync_tests_normalize_shipment_truth_from_fulfillment_and_tracking) {
    std::unordered_map<std::string, std::vector<ShopifyOrder>> orders_by_customer;
    std::vector<ShopifyOrder> orders = {
        ShopifyOrder{.id = "o1", .customer_id = "c1", .extra_texts = {}},
    };
    // The vector is moved into the map, so the local must not be relied on after this line. The
    // same goes for the fulfillments and updates below.
    orders_by_customer.insert_or_assign("c1", std::move(orders));

    std::unordered_map<std::string, std::vector<ShopifyFulfillment>> fulfillments_by_order;
    // Both status fields say in_transit, so this fixture does not show which of them the label
    // comes from. The label cases in shipments_tests.cpp settle that with two different values.
    std::vector<ShopifyFulfillment> fulfillments = {
        ShopifyFulfillment{
            .order_id = "o1",
            .status = "in_transit",
            .shipment_status = "in_transit",
            .extra_texts = {},
        },
    };
    fulfillments_by_order.insert_or_assign("o1", std::move(fulfillments));

    std::unordered_map<std::string, std::vector<TrackingUpdate>> tracking_by_order;
    // The tracking status is deliberately further along than the fulfillment status, so that the
    // two labels differ and a mix-up of the two sides would be seen.
    std::vector<TrackingUpdate> updates = {
        TrackingUpdate{.order_id = "o1", .status = "delivered"},
    };
    tracking_by_order.insert_or_assign("o1", std::move(updates));

    // The order of the arguments is orders, fulfillments, tracking, tagged records. The first
    // three maps have different value types, so swapping two of them does not compile. The last
    // list is empty because the resolver makes no tag lookup.
    const InMemoryShopifySource source(
        std::move(orders_by_customer), std::move(fulfillments_by_order),
        std::move(tracking_by_order), std::vector<ShopifyTaggedRecord>{});

    const ShipmentTruth truth = service::shopify_sync::normalize_shipment_truth(source, "c1");

    // The order id comes back unchanged, while the two statuses come back as display labels.
    // in_transit becomes "In Transit" and delivered stays "Delivered" beside it: neither side
    // overrides the other.
    assert_eq(truth.order_id, std::optional<std::string>("o1"));
    assert_eq(truth.fulfillment_status, std::optional<std::string>("In Transit"));
    assert_eq(truth.tracking_status, std::optional<std::string>("Delivered"));
}

// In ascending byte order of the names, which is not their order above.
static constexpr test_runner::TestDescriptor tests[] = {
    test_runner::with(TEST_RUNNER_DESCRIPTOR(shopify_linker_matches_by_discord_username),
                      test_runner::TestKind::integration),
    test_runner::with(
        TEST_RUNNER_DESCRIPTOR(
            shopify_sync_tests_normalize_shipment_truth_from_fulfillment_and_tracking),
        test_runner::TestKind::integration),
    test_runner::with(
        TEST_RUNNER_DESCRIPTOR(shopify_sync_tests_preserve_recipients_with_no_shopify_match),
        test_runner::TestKind::integration),
};

// The runner's result becomes the exit code of the program. span_tests.cpp compares the table
// passed here with a fixed list of names, so a test that is added, renamed or moved in the table
// needs the same change there.
int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
