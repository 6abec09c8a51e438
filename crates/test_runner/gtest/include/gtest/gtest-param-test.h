#pragma once

// GoogleTest's header of this name, so that a suite including it finds the
// layer's declarations and never a system GoogleTest's: TEST_P, INSTANTIATE_TEST_SUITE_P and the
// parameter generators, all declared in <gtest/gtest.h>.
#include "gtest/gtest.h"
