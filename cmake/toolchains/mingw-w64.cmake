# The Windows cross build of this repository (the `windows` presets,
# .ci/windows). The toolchain file itself lives with the runner, which
# installs it with its package for projects of their own.
include(${CMAKE_CURRENT_LIST_DIR}/../../crates/test_runner/cmake/toolchains/mingw-w64.cmake)
