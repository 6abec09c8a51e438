/*
 * Times a byte sum over a 4 KiB buffer that is built once, outside the measured lambda.
 */
#include <cstdint>
#include <numeric>
#include <vector>

#include <test_runner/test_runner.hpp>

TEST_RUNNER_BENCH(checksum_of_4_kib, bencher) {
    const std::vector<std::uint8_t> bytes(4096, 7);
    bencher.set_bytes(bytes.size());  // optional: adds a throughput figure
    bencher.iter([&] { return std::accumulate(bytes.begin(), bytes.end(), 0u); });
}
