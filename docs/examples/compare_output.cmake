# Runs one example on one thread and compares its standard output with the
# expected text (see CMakeLists.txt here).
execute_process(COMMAND ${EXAMPLE} --test-threads 1
  OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REGEX REPLACE "finished in [0-9.]+s" "finished in 0.00s" actual "${actual}")
# UPDATE_GOLDEN=1 re-approves, as for the project's other expected texts.
if("$ENV{UPDATE_GOLDEN}" STREQUAL "1")
  file(WRITE ${EXPECTED} "${actual}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "standard output differs from ${EXPECTED}:\n${actual}\n"
    "standard error:\n${errors}")
endif()
if(expected MATCHES "test result: FAILED")
  set(wanted 101)
else()
  set(wanted 0)
endif()
if(NOT status STREQUAL wanted)
  message(FATAL_ERROR "exit status ${status}, expected ${wanted}\nstandard error:\n${errors}")
endif()
