#pragma once

// GoogleTest's header of this name, so that a suite including it finds the
// layer's declarations and never a system GoogleTest's: testing::AssertionResult, AssertionSuccess
// and AssertionFailure, all declared in <gtest/gtest.h>.
#include "gtest/gtest.h"
