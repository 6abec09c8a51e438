/*
 * Parses a three-part order from semicolon-separated text and checks its fields with forms that go
 * on after a failure.
 */
#include <string>

#include <test_runner/test_runner.hpp>

struct Order {
    int id;
    std::string status;
    int items;
};

Order parse(const std::string& text) {
    const std::size_t first = text.find(';');
    const std::size_t second = text.find(';', first + 1);
    // In "7;paid;2" the separators are at 1 and 6, so the status is 6 - 1 - 1 = 4 characters from
    // index 2.
    return {std::stoi(text.substr(0, first)), text.substr(first + 1, second - first - 1),
            std::stoi(text.substr(second + 1))};
}

TEST_RUNNER_TEST(parses_every_field) {
    const Order order = parse("7;paid;2");
    test_runner::expect_eq(order.id, 7);
    test_runner::expect_eq(order.status, std::string("paid"));
    TEST_RUNNER_EXPECT(order.items == 2);
}
