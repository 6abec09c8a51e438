/*
 * Maps a test kind to its configured limits; unknown leaves the switch by its break and gets 60 s
 * and 120 s, whatever was configured.
 */
#include "run_options.hpp"

namespace test_runner {

TimeThreshold TimeOptions::threshold(TestKind kind) const {
    switch (kind) {
        case TestKind::unit:
            return unit;
        case TestKind::integration:
            return integration;
        case TestKind::documentation:
            return doctest;
        case TestKind::unknown:
            break;
    }
    return TimeThreshold{std::chrono::seconds(60), std::chrono::seconds(120)};
}

}  // namespace test_runner
