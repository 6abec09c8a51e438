#pragma once

#include "test_runner/test_runner.hpp"

// A descriptor for a unit test in a table: named after the function `fn`,
// positioned at the line of the table entry, run by `fn` itself (through a
// wrapper only when it returns a status).
#define TEST_RUNNER_UNIT_TEST(fn)                                                                  \
    ::test_runner::TestDescriptor {                                                                \
        .name = #fn, .source_file = TEST_RUNNER_FILE_, .start_line = __LINE__, .start_col = 1,     \
        .end_line = __LINE__, .end_col = 1 + sizeof(#fn) - 1,                                      \
        .kind = ::test_runner::TestKind::unit, .test_fn = ::test_runner::detail::result_fn<&fn>(), \
        .body = ::test_runner::detail::body_of(&fn),                                               \
    }
