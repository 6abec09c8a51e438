# Cross build for 64-bit Windows with MinGW-w64 (the POSIX thread model, so
# std::thread works), its tests run under Wine. Installed with the package,
# as lib/cmake/test_runner/toolchains/mingw-w64.cmake under its prefix, for a
# project of its own to build with:
#
#   cmake -S . -B build/windows -G Ninja --toolchain <prefix>/lib/cmake/test_runner/toolchains/mingw-w64.cmake
#
# The compilers are looked up by the triplet's -posix names; set
# MINGW_W64_PREFIX to use another installation.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_W64_TRIPLET x86_64-w64-mingw32)
set(MINGW_W64_PREFIX "" CACHE PATH "Directory holding the MinGW-w64 compilers (empty: PATH)")
find_program(MINGW_W64_CXX NAMES ${MINGW_W64_TRIPLET}-g++-posix ${MINGW_W64_TRIPLET}-g++
  HINTS ${MINGW_W64_PREFIX} PATH_SUFFIXES bin REQUIRED)
find_program(MINGW_W64_CC NAMES ${MINGW_W64_TRIPLET}-gcc-posix ${MINGW_W64_TRIPLET}-gcc
  HINTS ${MINGW_W64_PREFIX} PATH_SUFFIXES bin REQUIRED)
find_program(MINGW_W64_RC NAMES ${MINGW_W64_TRIPLET}-windres
  HINTS ${MINGW_W64_PREFIX} PATH_SUFFIXES bin)
set(CMAKE_CXX_COMPILER ${MINGW_W64_CXX})
set(CMAKE_C_COMPILER ${MINGW_W64_CC})
if(MINGW_W64_RC)
  set(CMAKE_RC_COMPILER ${MINGW_W64_RC})
endif()

# The target's libraries and headers only, never the build machine's.
# Packages are also looked for where CMAKE_PREFIX_PATH says, so a Windows
# build of the runner installed anywhere is found as it is.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_W64_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# An .exe that runs alone: the GCC runtime, the C++ library and winpthreads
# linked in, no DLL to copy beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test executables (and discovery) run through Wine.
find_program(WINE_PROGRAM NAMES wine wine64)
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
