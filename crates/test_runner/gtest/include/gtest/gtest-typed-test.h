#pragma once

// GoogleTest's header of this name, so that a suite including it finds the
// layer's declarations and never a system GoogleTest's: TYPED_TEST, TYPED_TEST_P and their
// registrations, all declared in <gtest/gtest.h>.
#include "gtest/gtest.h"
