#pragma once

#include <time.h>

namespace bench {

// Spins until the calling thread has used `ms` milliseconds of CPU time, so
// a test costs the same work however the threads are scheduled.
inline void burn_cpu_ms(long ms) {
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    const long long end = start.tv_sec * 1'000'000'000LL + start.tv_nsec + ms * 1'000'000LL;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        if (now.tv_sec * 1'000'000'000LL + now.tv_nsec >= end) {
            return;
        }
    }
}

}  // namespace bench
