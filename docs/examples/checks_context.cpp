#include <string>
#include <vector>

#include <test_runner/test_runner.hpp>

const std::vector<std::vector<std::string>> rows{{"1", "2"}, {"3", "-4"}};

TEST_RUNNER_TEST(every_cell_is_positive) {
    TEST_RUNNER_CONTEXT("file ", "table.csv");  // to the end of the body
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            TEST_RUNNER_CAPTURE(r, c);  // to the end of this pass of the loop
            TEST_RUNNER_CHECK(std::stoi(rows[r][c]) > 0);
        }
    }
    TEST_RUNNER_NOTE("read ", rows.size(), " rows");  // to the next check only
    TEST_RUNNER_CHECK(rows.size() == 3);
    TEST_RUNNER_CHECK(rows[0].size() == 3);
}
