// A static table that names one test twice, apart from each other: the
// entry call must refuse it rather than run or count that test twice.

#include "test_runner/test_runner.hpp"

namespace {

void passes() {}

constexpr test_runner::TestDescriptor test(std::string_view name, std::uint64_t line) {
    return test_runner::TestDescriptor{.name = name,
                                       .source_file = "duplicate_table_fixture.cpp",
                                       .start_line = line,
                                       .start_col = 5,
                                       .end_line = line,
                                       .end_col = 5 + name.size(),
                                       .test_fn = &test_runner::test_fn<&passes>};
}

constexpr test_runner::TestDescriptor tests[] = {
    test("b_twice", 1),
    test("a_once", 2),
    test("b_twice", 3),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
