/*
 * Looks up column positions in a small header and puts the results through the assertion
 * functions: first the forms that stop a test, then the forms that let it go on. A last test ends
 * in a thrown int. The tests only read the shared header, so none depends on another having run.
 */
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <test_runner/test_runner.hpp>

int column(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) {
            // The first match wins if a name is repeated; in the header below, "name" gives 1.
            return static_cast<int>(i);
        }
    }
    throw std::invalid_argument("no column " + name);
}

const std::vector<std::string> header{"id", "name"};

TEST_RUNNER_TEST(assert_forms_stop) {
    test_runner::assert_eq(header.size(), 2);  // std::size_t against int: by value
    test_runner::assert_lt(column(header, "id"), column(header, "name"));
    test_runner::assert_ge(header.size(), 1);
    test_runner::assert_near(1e9 + 1, 1e9, test_runner::relative(1e-9));
    test_runner::assert_no_throw([] { column(header, "id"); });
    test_runner::assert_throws<std::invalid_argument>([] { column(header, "age"); }, "age");
    test_runner::assert_exits([] { std::exit(3); }, 3);
}

TEST_RUNNER_TEST(expect_forms_go_on) {
    test_runner::expect_gt(column(header, "id"), column(header, "name"));
    test_runner::expect_le(header.size(), 1);
    test_runner::expect_near(100.0, 101.0, test_runner::relative(0.001));
    // In binary doubles 0.1 + 0.2 is not exactly 0.3, so a plain == would be false.
    test_runner::expect_float_eq(0.1 + 0.2, 0.3);  // holds
    test_runner::expect_no_throw([] { column(header, "age"); });
    test_runner::expect_throws<std::invalid_argument>([] { column(header, "id"); });
    test_runner::expect_true(header.empty(), "the header is empty");
    test_runner::expect_exits([] { std::exit(3); }, 3);  // holds
    test_runner::expect_eq(header[0][0], 'n');
    test_runner::expect_eq(std::string("id\tname"), "id name");
}

TEST_RUNNER_TEST(throws_something_else) {
    // An int does not derive from std::exception and carries no what() text.
    throw 404;
}
