// The fixed-decimal seconds form of durations, as console lines and the log
// file print them.
#include <chrono>
#include <string>

#include "test_runner/table.hpp"
#include "text/numbers.hpp"

using test_runner::fail;
using test_runner::seconds_fixed;

namespace {

using std::chrono::nanoseconds;

void fixed_decimals_round_to_nearest() {
    struct Case {
        long long ns;
        int decimals;
        std::string_view expected;
    };
    static constexpr Case cases[] = {
        {0, 3, "0.000"},
        {12'345'678, 3, "0.012"},
        {12'500'000, 3, "0.013"},  // half rounds up
        {1'999'500'000, 3, "2.000"},
        {61'004'000'000, 2, "61.00"},
        {-5, 2, "0.00"},  // a clock step backwards shows as zero
        // No decimals: whole seconds, no point.
        {0, 0, "0"},
        {1'499'999'999, 0, "1"},
        {1'500'000'000, 0, "2"},
        // Nanoseconds are the finest there is: more decimals show nine.
        {1'000'000'001, 9, "1.000000001"},
        {1'000'000'001, 12, "1.000000001"},
        {7, 10, "0.000000007"},
        {7, -1, "0"},
    };
    for (const Case& c : cases) {
        const std::string actual = seconds_fixed(nanoseconds(c.ns), c.decimals);
        if (actual != c.expected) {
            fail("seconds_fixed(" + std::to_string(c.ns) + "ns, " + std::to_string(c.decimals) +
                 ") gave " + actual + ", expected " + std::string(c.expected));
        }
    }
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(fixed_decimals_round_to_nearest),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
