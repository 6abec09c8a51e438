// Benchmarks of the linker at 1,000 x 1,000 and 10,000 x 10,000 recipients
// and customers. No recipient has a customer, so the linker compares every
// recipient with every customer: n * m username comparisons per call, the
// figure the time per comparison is taken over. The usernames are of equal
// length and share a prefix, so no comparison is settled by length alone.
//
// `--bench` measures; a plain run (as under ctest) calls each body once.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "service/shopify_sync/recipients.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using service::shopify_sync::link_recipients;
using service::shopify_sync::Recipient;
using service::shopify_sync::ShopifyCustomer;

std::string username(std::size_t number) {
    char text[24];
    std::snprintf(text, sizeof text, "member%08zu", number);
    return text;
}

struct Fixture {
    std::vector<Recipient> recipients;
    std::vector<ShopifyCustomer> customers;
};

// Customers hold usernames 0 .. m-1, recipients m .. m+n-1.
Fixture unmatched(std::size_t recipients, std::size_t customers) {
    Fixture fixture;
    fixture.customers.reserve(customers);
    for (std::size_t i = 0; i < customers; ++i) {
        ShopifyCustomer customer;
        customer.id = "c" + std::to_string(i);
        customer.discord_username = username(i);
        fixture.customers.push_back(std::move(customer));
    }
    fixture.recipients.reserve(recipients);
    for (std::size_t i = 0; i < recipients; ++i) {
        Recipient recipient;
        recipient.id = "r" + std::to_string(i);
        recipient.record_id = "rec" + std::to_string(i);
        recipient.discord_username = username(customers + i);
        fixture.recipients.push_back(std::move(recipient));
    }
    return fixture;
}

void link_all(test_runner::Bencher& bencher, std::size_t recipients, std::size_t customers) {
    const Fixture fixture = unmatched(recipients, customers);
    bencher.iter([&] { return link_recipients(fixture.recipients, fixture.customers); });
}

}  // namespace

TEST_RUNNER_BENCH(link_1000_recipients_to_1000_customers, bencher) {
    link_all(bencher, 1'000, 1'000);
}

TEST_RUNNER_BENCH(link_10000_recipients_to_10000_customers, bencher) {
    link_all(bencher, 10'000, 10'000);
}
