// The benchmark fixture: two benchmarks and a test. Each benchmark prints
// whether its work ran once or was measured, so a run shows which it was.

#include <cstdint>
#include <iostream>
#include <numeric>
#include <vector>

#include "test_runner/test_runner.hpp"

namespace {

void report_runs(std::uint64_t runs) {
    std::cout << (runs == 1 ? "the work ran once\n" : "the work ran more than once\n");
}

}  // namespace

TEST_RUNNER_BENCH(checksum_of_4_kib, bencher) {
    const std::vector<std::uint8_t> bytes(4096, 7);
    std::uint64_t runs = 0;
    bencher.set_bytes(bytes.size());
    bencher.iter([&] {
        ++runs;
        return std::accumulate(bytes.begin(), bytes.end(), std::uint64_t{0});
    });
    report_runs(runs);
}

TEST_RUNNER_BENCH(sum_of_squares, bencher) {
    std::uint64_t runs = 0;
    bencher.iter([&] {
        ++runs;
        std::uint64_t sum = 0;
        for (std::uint64_t i = 0; i < 200; ++i) {
            test_runner::black_box(i);
            sum += i * i;
        }
        return sum;
    });
    report_runs(runs);
}

TEST_RUNNER_TEST(squares_add_up) {
    test_runner::assert_eq(1 * 1 + 2 * 2 + 3 * 3, 14);
}
