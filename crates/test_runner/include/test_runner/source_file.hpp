#pragma once

// The source file a descriptor names, relative to the project's root, worked
// out at compile time from the compiler's own `__FILE__`, which is left as it
// is (a test finding its data files beside its source relies on it).
//
// The root comes from the build as the definition TEST_RUNNER_SOURCE_ROOT (the
// CMake targets set it to the consuming project's source directory). Without
// it, or for a file outside the root, the path stays the compiler's.

#include <string_view>

#ifndef TEST_RUNNER_SOURCE_ROOT
#define TEST_RUNNER_SOURCE_ROOT ""
#endif

namespace test_runner::detail {

// `file` without the leading `root` and the separator after it; `file`
// itself when it does not lie under `root`.
[[nodiscard]] constexpr std::string_view relative_to_root(std::string_view file,
                                                          std::string_view root) noexcept {
    while (!root.empty() && root.back() == '/') {
        root.remove_suffix(1);
    }
    if (root.empty() || file.size() <= root.size() + 1 || file.substr(0, root.size()) != root ||
        file[root.size()] != '/') {
        return file;
    }
    return file.substr(root.size() + 1);
}

}  // namespace test_runner::detail

// The file being compiled, relative to the project's root. The root is read
// where the macro is used, so each translation unit uses its own definition.
#define TEST_RUNNER_FILE_ ::test_runner::detail::relative_to_root(__FILE__, TEST_RUNNER_SOURCE_ROOT)
