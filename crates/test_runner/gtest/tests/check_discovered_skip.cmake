# Runs CMake's own GoogleTest discovery on the layer's discovered fixture,
# into a directory of its own, and ctest there: the passing test passes, and
# the one that calls GTEST_SKIP is shown as skipped (ctest reads
# "[  SKIPPED ]" in its output). The discovered tests stay out of the
# project's own ctest run, whose closing lines would list the skip.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -DTEST_EXECUTABLE=${FIXTURE} -DTEST_WORKING_DIR=${WORK_DIR}
    -DTEST_PREFIX=gtest_layer.discovered. -DTEST_LIST=discovered_tests
    -DCTEST_FILE=${WORK_DIR}/discovered_tests.cmake -DTEST_DISCOVERY_TIMEOUT=60
    -P ${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "GoogleTest's discovery ended with ${status}:\n${out}")
endif()
file(WRITE ${WORK_DIR}/CTestTestfile.cmake "include(\"${WORK_DIR}/discovered_tests.cmake\")\n")
execute_process(COMMAND ${CTEST} --test-dir ${WORK_DIR}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest ended with ${status}:\n${out}")
endif()
foreach(expected "gtest_layer.discovered.Discovered.Passes [.]+ +Passed"
    "gtest_layer.discovered.Discovered.SkipsItself [.]+[*]+Skipped")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "ctest's output has no line matching `${expected}`:\n${out}")
  endif()
endforeach()
