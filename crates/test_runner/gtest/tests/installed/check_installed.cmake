# Installs the build tree's package into a fresh prefix and builds the suite
# in this directory against it, as a project outside would, while a system
# GoogleTest may sit in the compiler's default include path
# (/usr/include/gtest): every header GoogleTest's users include must come
# from the package, and the suite must run.
#   BUILD_DIR  the project's build tree     WORK_DIR  scratch space
#   SOURCE_DIR this directory               CXX       the compiler
#   SANITIZE   the sanitizers the package was built with, if any
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the package failed:\n${out}")
endif()
set(flags)
if(SANITIZE)
  # An instrumented package links only into an instrumented program.
  set(flags "-DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE}"
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Debug ${flags}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the suite failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build
  OUTPUT_VARIABLE trace ERROR_VARIABLE trace RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the suite on the installed package failed:\n${trace}")
endif()
# The trace names each header read as ". /path", one dot per level.
string(REGEX MATCHALL "[.]+ [^\n]*/g(test|mock)/[^\n/]+\\.h" read "${trace}")
set(foreign)
set(ours 0)
foreach(line IN LISTS read)
  string(REGEX REPLACE "^[.]+ " "" path "${line}")
  cmake_path(NORMAL_PATH path)
  string(FIND "${path}" "${prefix}/include/test_runner_gtest/" at)
  if(at EQUAL 0)
    math(EXPR ours "${ours} + 1")
  else()
    list(APPEND foreign ${path})
  endif()
endforeach()
if(foreign)
  list(REMOVE_DUPLICATES foreign)
  message(FATAL_ERROR "headers read from outside the package: ${foreign}")
endif()
if(ours LESS 13)
  message(FATAL_ERROR "the include trace names ${ours} of the package's headers:\n${trace}")
endif()
execute_process(COMMAND ${WORK_DIR}/build/installed_gtest_tests OUTPUT_VARIABLE out
  ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "\\[       OK \\] Installed.CatchesAFatalFailure")
  message(FATAL_ERROR "the suite built on the installed package ended with ${status}:\n${out}")
endif()
if(EXISTS /usr/include/gtest/gtest-spi.h)
  message(STATUS "a system GoogleTest is installed, and none of its headers was read")
endif()
