// Status labels, the in-memory source and the shipment truth resolver, which
// is watched through a source that records the calls it receives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/shopify_sync/data_source.hpp"
#include "service/shopify_sync/shipment_truth.hpp"
#include "service/shopify_sync/shipments.hpp"
#include "test_runner/test_runner.hpp"

using service::shopify_sync::fulfillment_status_label;
using service::shopify_sync::InMemoryShopifySource;
using service::shopify_sync::normalize_shipment_truth;
using service::shopify_sync::ShipmentTruth;
using service::shopify_sync::ShopifyDataSource;
using service::shopify_sync::ShopifyFulfillment;
using service::shopify_sync::ShopifyOrder;
using service::shopify_sync::ShopifyTaggedRecord;
using service::shopify_sync::tracking_status_label;
using service::shopify_sync::TrackingUpdate;
using test_runner::assert_eq;
using test_runner::at;
using test_runner::display;

namespace {

using OptionalText = std::optional<std::string>;
using Orders = std::unordered_map<std::string, std::vector<ShopifyOrder>>;
using Fulfillments = std::unordered_map<std::string, std::vector<ShopifyFulfillment>>;
using Tracking = std::unordered_map<std::string, std::vector<TrackingUpdate>>;

// Files every order under the customer id "customer" with one extra text. The tests place these
// orders under map keys such as "c1", so the key and the customer_id field disagree and a lookup
// that succeeds must have gone by the key.
ShopifyOrder order(std::string id) {
    return ShopifyOrder{std::move(id), "customer", {"extra"}};
}

// The order_id is the fixed text "order", whatever key the record is filed under. Leaving out the
// second argument gives a record with no shipment status, which differs from one with an empty
// status.
ShopifyFulfillment fulfillment(std::string status, OptionalText shipment_status = std::nullopt) {
    return ShopifyFulfillment{"order", std::move(status), std::move(shipment_status), {}};
}

// As in the helpers above, the order id is a fixed text that matches none of the keys used below.
TrackingUpdate update(std::string status) {
    return TrackingUpdate{"order", std::move(status)};
}

// Fills the record by position, so the order of the values must follow the order of the fields.
// Each fixed value differs from the others, and one optional is left empty, so two swapped fields
// would show up in the text that describe builds.
ShopifyTaggedRecord tagged(std::string name, std::vector<std::string> tags) {
    return ShopifyTaggedRecord{std::move(name), "o1", "t2",           "t3", "t4",
                               std::nullopt,    "o3", std::move(tags)};
}

// Joins all fields in declaration order into one line, so a single comparison covers the whole
// record. display writes an optional as Some("o1") or None, which keeps an absent text apart from
// an empty one.
std::string describe(const ShopifyTaggedRecord& r) {
    return r.text_1 + "|" + display(r.optional_text_1) + "|" + r.text_2 + "|" + r.text_3 + "|" +
           r.text_4 + "|" + display(r.optional_text_2) + "|" + display(r.optional_text_3) + "|" +
           display(r.tags);
}

// Gives order id, fulfillment label and tracking label, in that order. An order with tracking but
// no fulfillments reads Some("o1") None Some("Unknown").
std::string describe(const ShipmentTruth& truth) {
    return display(truth.order_id) + " " + display(truth.fulfillment_status) + " " +
           display(truth.tracking_status);
}

struct FulfillmentCase {
    std::string_view name;
    std::vector<ShopifyFulfillment> fulfillments;
    // Empty when no label is expected at all, which is the case for an empty list. A list holding
    // nothing but unrecognised statuses expects "Pending" instead.
    OptionalText label;
};

// The ranking is Delivered, In Transit, Shipped, then Pending for anything unrecognised. Position
// in the list does not matter: fulfilled before delivered and delivered before in_transit both
// give "Delivered", and "lost" beside "fulfilled" gives "Shipped".
TEST_RUNNER_TEST(fulfillment_label_takes_the_most_advanced_recognised_status) {
    // Statuses match byte for byte, so a capital, a leading space or a hyphen in place of the
    // underscore falls back to "Pending". So does label_created, which belongs to the tracking
    // words. The last row has status "lost" and shipment status "delivered"; its "Pending" shows
    // that the second field has no say.
    const FulfillmentCase cases[] = {
        {"fulfilled then delivered",
         {fulfillment("fulfilled"), fulfillment("delivered")},
         "Delivered"},
        {"delivered first", {fulfillment("delivered"), fulfillment("in_transit")}, "Delivered"},
        {"in transit then fulfilled",
         {fulfillment("in_transit"), fulfillment("fulfilled")},
         "In Transit"},
        {"fulfilled", {fulfillment("fulfilled")}, "Shipped"},
        {"unknown beside fulfilled", {fulfillment("lost"), fulfillment("fulfilled")}, "Shipped"},
        {"no fulfillment", {}, std::nullopt},
        {"empty status", {fulfillment("")}, "Pending"},
        {"capitalised word", {fulfillment("Delivered")}, "Pending"},
        {"capitals", {fulfillment("IN_TRANSIT")}, "Pending"},
        {"leading space", {fulfillment(" delivered")}, "Pending"},
        {"hyphen for underscore", {fulfillment("in-transit")}, "Pending"},
        {"tracking word", {fulfillment("label_created")}, "Pending"},
        {"two unknown", {fulfillment("a"), fulfillment("b")}, "Pending"},
        {"shipment status never read", {fulfillment("lost", "delivered")}, "Pending"},
    };
    for (const FulfillmentCase& c : cases) {
        // The row's name stands on both sides, so it cannot change the outcome but tells which row
        // failed.
        assert_eq(std::string(c.name) + ": " + display(fulfillment_status_label(c.fulfillments)),
                  std::string(c.name) + ": " + display(c.label));
    }
}

// Tracking has a vocabulary of its own: label_created is "Packing" here but "Pending" as a
// fulfillment status, and "fulfilled" is "Unknown" here but "Shipped" there. Unrecognised text,
// the empty string included, gives "Unknown", and matching is again exact in case, spaces and
// punctuation.
TEST_RUNNER_TEST(tracking_label_maps_the_carrier_vocabulary) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"delivered", "Delivered"},
        {"in_transit", "In Transit"},
        {"label_created", "Packing"},
        {"LABEL_CREATED", "Unknown"},
        {"", "Unknown"},
        {"fulfilled", "Unknown"},
        {"delivered ", "Unknown"},
        {"in-transit", "Unknown"},
    };
    for (const auto& [status, label] : cases) {
        assert_eq(display(status) + ": " + tracking_status_label(update(std::string(status))),
                  display(status) + ": " + std::string(label));
    }
}

// Takes its arguments by value and moves them on, so a caller may pass temporaries or, as the
// resolver test does, members of a const case that are copied first. The tagged records default to
// none because few tests need them.
InMemoryShopifySource source_of(Orders orders, Fulfillments fulfillments, Tracking tracking,
                                std::vector<ShopifyTaggedRecord> tagged = {}) {
    return InMemoryShopifySource(std::move(orders), std::move(fulfillments), std::move(tracking),
                                 std::move(tagged));
}

TEST_RUNNER_TEST(in_memory_source_hands_out_copies_by_exact_key) {
    // The orders are stored as b, then a, so that a source which sorted them by id would be
    // noticed.
    const InMemoryShopifySource source =
        source_of({{"c1", {order("b"), order("a")}}}, {{"o1", {fulfillment("x", "y")}}},
                  {{"o1", {update("delivered"), update("in_transit"), update("label_created")}}});

    std::vector<ShopifyOrder> orders = source.orders_for_customer("c1");
    assert_eq(orders.size(), std::size_t{2});
    assert_eq(at(orders, 0).id + at(orders, 1).id, std::string("ba"));
    assert_eq(at(orders, 0).extra_texts, std::vector<std::string>{"extra"});
    // Changes and shortens the returned vector, then asks again. The second answer must still read
    // "ba"; if the source handed out its own storage, the edit would show there.
    orders[0].id = "changed";
    orders.pop_back();
    const std::vector<ShopifyOrder> again = source.orders_for_customer("c1");
    assert_eq(at(again, 0).id + at(again, 1).id, std::string("ba"));

    const std::vector<ShopifyFulfillment> fulfillments = source.fulfillments_for_order("o1");
    assert_eq(at(fulfillments, 0).shipment_status, OptionalText("y"));

    // One joined string checks the number of updates and their order together. The order matters
    // because the resolver labels an order by its last update.
    std::string statuses;
    for (const TrackingUpdate& u : source.tracking_for_order("o1")) {
        statuses += u.status + ",";
    }
    assert_eq(statuses, std::string("delivered,in_transit,label_created,"));

    // A key that differs in case, has a trailing space, is empty or was never stored gives an
    // empty list, not an error.
    assert_eq(source.orders_for_customer("C1").size(), std::size_t{0});
    assert_eq(source.orders_for_customer("c1 ").size(), std::size_t{0});
    assert_eq(source.orders_for_customer("").size(), std::size_t{0});
    assert_eq(source.fulfillments_for_order("O1").size(), std::size_t{0});
    assert_eq(source.tracking_for_order("o2").size(), std::size_t{0});
}

struct TagCase {
    std::string_view query;
    // Holds the text_1 of each expected record, in the order in which the records were stored.
    std::vector<std::string> found;
};

TEST_RUNNER_TEST(find_by_tag_folds_ascii_letters_and_lists_each_record_once) {
    // The record named twice carries the tag in two spellings and must still be listed once. The
    // records empty-tag and no-tags differ in that the first has an empty string among its tags
    // and the second has no tags at all.
    const InMemoryShopifySource source = source_of(
        {}, {}, {},
        {tagged("lower", {"vip"}), tagged("mixed", {"other", "ViP"}),
         tagged("twice", {"VIP", "vip"}), tagged("accent", {"\xC3\xA9t\xC3\xA9"}),
         tagged("empty-tag", {"", "x"}), tagged("no-tags", {}), tagged("spaced", {" vip"})});
    // A query must equal a whole tag once ASCII letters are folded, so neither "vI" nor "vipp"
    // finds "vip". Bytes outside ASCII are left alone: C3 89 does not match C3 A9, while the T
    // between them does match t. An empty query finds just the record with an empty tag, and a
    // leading space counts as part of the tag.
    const TagCase cases[] = {
        {"VIP", {"lower", "mixed", "twice"}},
        {"vip", {"lower", "mixed", "twice"}},
        {"vI", {}},
        {"vipp", {}},
        {"\xC3\x89T\xC3\x89", {}},
        {"\xC3\xA9T\xC3\xA9", {"accent"}},
        {"", {"empty-tag"}},
        {" VIP", {"spaced"}},
        {"X", {"empty-tag"}},
        {"missing", {}},
    };
    for (const TagCase& c : cases) {
        // The hint must not change the result. "VIP" finds three records with a hint of 0, 1 or
        // SIZE_MAX, so the in-memory source treats it neither as a limit nor as a request for
        // nothing.
        for (const std::size_t hint : {std::size_t{0}, std::size_t{1}, SIZE_MAX}) {
            std::vector<std::string> found;
            for (const ShopifyTaggedRecord& record : source.find_by_tag(c.query, hint)) {
                found.push_back(record.text_1);
            }
            assert_eq(display(c.query) + " -> " + display(found),
                      display(c.query) + " -> " + display(c.found));
        }
    }
    // Compares a complete record, since the loop above looks at names alone. The tag "ViP" must
    // come back in its stored spelling, because folding serves the comparison and does not alter
    // the record.
    assert_eq(describe(at(source.find_by_tag("other", 10), 0)),
              std::string(R"(mixed|Some("o1")|t2|t3|t4|None|Some("o3")|["other", "ViP"])"));
    assert_eq(source_of({}, {}, {}).find_by_tag("vip", 1).size(), std::size_t{0});
}

// Answers from an in-memory source and notes every call it receives.
class RecordingSource final : public ShopifyDataSource {
  public:
    // Owns the data it answers from, so it does not depend on the lifetime of the source it was
    // built with.
    explicit RecordingSource(InMemoryShopifySource data) : data_(std::move(data)) {}

    std::vector<ShopifyOrder> orders_for_customer(std::string_view customer_id) const override {
        // Notes the argument exactly as received, before the lookup, so a caller that trimmed or
        // folded the id would be found out by the log.
        calls.push_back("orders_for_customer(" + std::string(customer_id) + ")");
        return data_.orders_for_customer(customer_id);
    }
    std::vector<ShopifyFulfillment> fulfillments_for_order(
        std::string_view order_id) const override {
        calls.push_back("fulfillments_for_order(" + std::string(order_id) + ")");
        return data_.fulfillments_for_order(order_id);
    }
    std::vector<TrackingUpdate> tracking_for_order(std::string_view order_id) const override {
        calls.push_back("tracking_for_order(" + std::string(order_id) + ")");
        return data_.tracking_for_order(order_id);
    }
    std::vector<ShopifyTaggedRecord> find_by_tag(std::string_view tag,
                                                 std::size_t page_size_hint) const override {
        // The page size hint is passed on but left out of the note.
        calls.push_back("find_by_tag(" + std::string(tag) + ")");
        return data_.find_by_tag(tag, page_size_hint);
    }

    // Mutable because the interface's methods are const and still have to append here. It is
    // public so that a test can read it once the resolver has returned.
    mutable std::vector<std::string> calls;

  private:
    InMemoryShopifySource data_;
};

struct ResolverCase {
    std::string_view name;
    Orders orders;
    Fulfillments fulfillments;
    Tracking tracking;
    std::string_view customer_id;
    // The expected text in the form describe gives. The row with byte 80 writes it as an ordinary
    // literal, since a raw string would keep the escape as four characters.
    std::string truth;
    std::vector<std::string> calls;
};

// The log expected when the customer has an order. The orders must come first because the id
// picked from them is the argument of the other two calls; fulfillments are then asked for before
// tracking.
std::vector<std::string> calls_for(std::string_view customer, std::string_view order) {
    return {"orders_for_customer(" + std::string(customer) + ")",
            "fulfillments_for_order(" + std::string(order) + ")",
            "tracking_for_order(" + std::string(order) + ")"};
}

// The resolver picks one order by greatest id, wherever it stands in the list, and reads
// fulfillments and tracking for that order alone. Without an order it stops after the first call
// and all three results stay empty.
TEST_RUNNER_TEST(resolver_labels_the_order_with_the_greatest_id) {
    // Ids compare byte by byte: "order9" beats "order10" because 9 is above 1 at the sixth
    // character, and "o10" beats its prefix "o1". Byte 80 beats 7F, which a signed comparison
    // would turn round, as -128 is below 127. Tracking goes by position, not progress, so
    // delivered followed by in_transit gives "In Transit". With o5 listed twice, its fulfillments
    // and tracking are still fetched once.
    const ResolverCase cases[] = {
        {"one order, both sides",
         {{"c1", {order("o1")}}},
         {{"o1", {fulfillment("in_transit", "in_transit")}}},
         {{"o1", {update("delivered")}}},
         "c1",
         R"(Some("o1") Some("In Transit") Some("Delivered"))",
         calls_for("c1", "o1")},
        {"ids compare as text, not numbers",
         {{"c1", {order("order10"), order("order9")}}},
         {{"order9", {fulfillment("fulfilled")}}, {"order10", {fulfillment("delivered")}}},
         {},
         "c1",
         R"(Some("order9") Some("Shipped") None)",
         calls_for("c1", "order9")},
        {"a prefix sorts first",
         {{"c1", {order("o10"), order("o1")}}},
         {},
         {},
         "c1",
         R"(Some("o10") None None)",
         calls_for("c1", "o10")},
        {"bytes compare unsigned",
         {{"c1", {order("o\x80"), order("o\x7f")}}},
         {},
         {{"o\x80", {update("label_created")}}},
         "c1",
         "Some(\"o\x80\") None Some(\"Packing\")",
         calls_for("c1", "o\x80")},
        {"no key", {}, {}, {}, "c1", "None None None", {"orders_for_customer(c1)"}},
        {"empty order list",
         {{"c1", {}}},
         {},
         {},
         "c1",
         "None None None",
         {"orders_for_customer(c1)"}},
        {"key differs in case",
         {{"c1", {order("o1")}}},
         {},
         {},
         "C1",
         "None None None",
         {"orders_for_customer(C1)"}},
        {"customer id passed untrimmed",
         {{"c1", {order("o1")}}},
         {},
         {},
         " c1",
         "None None None",
         {"orders_for_customer( c1)"}},
        {"fulfillments only",
         {{"c1", {order("o1")}}},
         {{"o1", {fulfillment("lost")}}},
         {},
         "c1",
         R"(Some("o1") Some("Pending") None)",
         calls_for("c1", "o1")},
        {"tracking only",
         {{"c1", {order("o1")}}},
         {},
         {{"o1", {update("lost")}}},
         "c1",
         R"(Some("o1") None Some("Unknown"))",
         calls_for("c1", "o1")},
        {"last update wins",
         {{"c1", {order("o1")}}},
         {},
         {{"o1", {update("in_transit"), update("delivered")}}},
         "c1",
         R"(Some("o1") None Some("Delivered"))",
         calls_for("c1", "o1")},
        {"last update wins going back",
         {{"c1", {order("o1")}}},
         {},
         {{"o1", {update("delivered"), update("in_transit")}}},
         "c1",
         R"(Some("o1") None Some("In Transit"))",
         calls_for("c1", "o1")},
        {"other orders do not count",
         {{"c1", {order("o2"), order("o1")}}},
         {{"o1", {fulfillment("delivered")}}, {"o2", {fulfillment("fulfilled")}}},
         {{"o1", {update("delivered")}}},
         "c1",
         R"(Some("o2") Some("Shipped") None)",
         calls_for("c1", "o2")},
        {"equal greatest ids",
         {{"c1", {order("o5"), order("o1"), order("o5")}}},
         {{"o5", {fulfillment("fulfilled")}}},
         {},
         "c1",
         R"(Some("o5") Some("Shipped") None)",
         calls_for("c1", "o5")},
    };
    for (const ResolverCase& c : cases) {
        // A new source for each row starts with an empty call log, so calls from one row cannot
        // leak into the next.
        const RecordingSource source(source_of(c.orders, c.fulfillments, c.tracking));
        const ShipmentTruth truth = normalize_shipment_truth(source, c.customer_id);
        assert_eq(std::string(c.name) + ": " + describe(truth),
                  std::string(c.name) + ": " + c.truth);
        // Comparing the whole log catches a lookup that is extra, repeated, out of order or made
        // with another id, even where the labels come out right.
        assert_eq(std::string(c.name) + ": " + display(source.calls),
                  std::string(c.name) + ": " + display(c.calls));
    }
}

TEST_RUNNER_TEST(resolver_uses_the_records_the_source_returns_without_checking_ids) {
    ShopifyOrder foreign = order("o1");
    // The order is filed under "c1" but names another customer, and the fulfillment below is filed
    // under "o1" but names "o9". The resolver must use both as given.
    foreign.customer_id = "someone-else";
    ShopifyFulfillment misfiled = fulfillment("delivered");
    misfiled.order_id = "o9";
    const InMemoryShopifySource source =
        source_of({{"c1", {foreign}}}, {{"o1", {misfiled}}}, {{"o1", {update("in_transit")}}});
    // "Delivered" comes from the misfiled fulfillment. A resolver that filtered by the ids inside
    // the records would give None for that label, or no order at all.
    assert_eq(describe(normalize_shipment_truth(source, "c1")),
              std::string(R"(Some("o1") Some("Delivered") Some("In Transit"))"));
}

}  // namespace
