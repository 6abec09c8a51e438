// The first unit's tests included once more, as a header's tests are in
// every file that includes it: each is still one test.

#include "first_tests.cpp"  // NOLINT(bugprone-suspicious-include)
