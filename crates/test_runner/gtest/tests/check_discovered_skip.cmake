# Runs ctest on the tests CMake's gtest_discover_tests found in the layer's
# discovered fixture: the passing test passes, and the one that calls
# GTEST_SKIP is shown as skipped (ctest reads "[  SKIPPED ]" in its output).
execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} -R "^gtest_layer[.]discovered[.]"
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
