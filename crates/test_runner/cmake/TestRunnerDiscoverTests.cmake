# test_runner_discover_tests(<target>
#     [TEST_PREFIX <prefix>]        prepended to every CTest name
#     [EXTRA_ARGS <arg>...]         given to every test run, before its name
#     [WORKING_DIRECTORY <dir>]     where the tests run (default: the binary dir)
#     [PROPERTIES <name> <value>...] set on every discovered test
#     [DISCOVERY_TIMEOUT <seconds>]) how long the listing may take (default 10,
#                                   60 through a cross build's emulator)
#
# After <target> is built, runs it with --list to learn its tests and
# registers one CTest test per runner test, run as `<target> --exact -- NAME`.
# Ignored tests are registered disabled, so CTest lists them as not run.
# Any name works, `;`, brackets and backslashes included. An entry passes
# only when the run's summary says its test passed (a console format is
# needed: EXTRA_ARGS must not choose JSON or JUnit), and is skipped when the
# test ends up ignored as it runs.
# Tests declared with test_runner::tags(...) get those tags as LABELS (in
# place of any LABELS given in PROPERTIES), so `ctest -L slow` selects them.

function(test_runner_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg
    ""
    "TEST_PREFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT"
    "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "test_runner_discover_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "test_runner_discover_tests: no target named ${target}")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT arg_DISCOVERY_TIMEOUT)
    # An emulator's first start can take far longer than the listing:
    # Wine sets up its prefix then, for half a minute or more.
    if(emulator)
      set(arg_DISCOVERY_TIMEOUT 60)
    else()
      set(arg_DISCOVERY_TIMEOUT 10)
    endif()
  endif()

  # One pair of files per call, so a target may be discovered more than once
  # (with different prefixes or arguments).
  get_property(counter TARGET ${target} PROPERTY TEST_RUNNER_DISCOVERY_COUNT)
  if(NOT counter)
    set(counter 0)
  endif()
  math(EXPR counter "${counter} + 1")
  set_property(TARGET ${target} PROPERTY TEST_RUNNER_DISCOVERY_COUNT ${counter})

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_runner_tests_${counter}")
  set(tests_file "${base}.cmake")
  set(include_file "${base}_include.cmake")

  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEST_EXECUTOR=${emulator}"
      -D "TEST_PREFIX=${arg_TEST_PREFIX}"
      -D "TEST_EXTRA_ARGS=${arg_EXTRA_ARGS}"
      -D "TEST_WORKING_DIRECTORY=${arg_WORKING_DIRECTORY}"
      -D "TEST_PROPERTIES=${arg_PROPERTIES}"
      -D "DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}"
      -D "CTEST_FILE=${tests_file}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TestRunnerAddTests.cmake"
    VERBATIM)

  # Before the first build there is nothing to list: say so in CTest rather
  # than silently registering no test.
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
