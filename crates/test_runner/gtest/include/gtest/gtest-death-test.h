#pragma once

// GoogleTest's header of this name, so that a suite including it finds the
// layer's declarations and never a system GoogleTest's: EXPECT_DEATH, EXPECT_EXIT and their
// predicates, all declared in <gtest/gtest.h>.
#include "gtest/gtest.h"
