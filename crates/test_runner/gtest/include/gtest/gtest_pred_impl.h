#pragma once

// GoogleTest's header of this name, so that a suite including it finds the
// layer's declarations and never a system GoogleTest's: EXPECT_PRED1-5 and EXPECT_PRED_FORMAT1-5,
// all declared in <gtest/gtest.h>.
#include "gtest/gtest.h"
