#include <filesystem>
#include <fstream>
#include <string>

#include <test_runner/test_runner.hpp>

namespace {

// The usual way a test finds its data: beside its own source file.
TEST_RUNNER_TEST(reads_the_data_beside_its_source) {
    const std::filesystem::path data = std::filesystem::path(__FILE__).parent_path() / "data.txt";
    std::ifstream in(data);
    std::string line;
    std::getline(in, line);
    TEST_RUNNER_CONTEXT("reading ", data.string());
    test_runner::assert_eq(line, std::string("the data beside the tests"));
}

}  // namespace
