// The first unit's tests once more, so every name is declared twice.

#include "first_tests.cpp"  // NOLINT(bugprone-suspicious-include)
