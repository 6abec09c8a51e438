#include <string>
#include <vector>

#include <test_runner/test_runner.hpp>

class Basket {
  protected:
    void set_up() { items.push_back("apple"); }
    // Runs after every test of the fixture, also after a failure.
    void tear_down() { test_runner::expect_eq(items.front(), std::string("apple")); }

    std::vector<std::string> items;
};

TEST_RUNNER_FIXTURE_TEST(Basket, starts_with_an_apple) {
    test_runner::assert_eq(items, std::vector<std::string>{"apple"});
}

TEST_RUNNER_FIXTURE_TEST(Basket, grows_by_one) {
    items.push_back("pear");
    test_runner::assert_eq(items.size(), std::size_t{2});
}
