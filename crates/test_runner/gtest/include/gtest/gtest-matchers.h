#pragma once

// GoogleTest's header of this name, so that a suite including it finds the
// layer's declarations and never a system GoogleTest's: the checks of <gtest/gtest.h> (gmock's
// matchers are not part of the layer), all declared in <gtest/gtest.h>.
#include "gtest/gtest.h"
