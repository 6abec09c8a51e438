#pragma once

// Recursion deep enough to overflow any stack, for the fixtures whose tests
// must end that way.

namespace fixture {

inline volatile int bottom = -1;  // never reached: the stack runs out first

// The volatiles keep every frame.
inline int recurse(int depth) {
    if (depth == bottom) {
        return 0;
    }
    volatile char frame[256] = {};
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

}  // namespace fixture
