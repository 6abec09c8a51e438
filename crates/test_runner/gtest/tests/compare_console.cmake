# Compares the console and the XML report of a suite built on the layer
# (OURS) with the same suite built on GoogleTest (THEIRS), byte for byte
# once times, the
# directories of file names and GoogleTest main's greeting are set aside,
# and their statuses, under the flags and variables that shape it. The
# layer is also run isolated (TEST_ISOLATE=1): its console must not change.

cmake_policy(SET CMP0007 NEW)  # a case's empty fields are kept

function(normalised text out)
  string(REGEX REPLACE "Running main\\(\\) from [^\n]*\n" "" text "${text}")
  string(REGEX REPLACE "\\([0-9]+ ms" "(N ms" text "${text}")
  string(REGEX REPLACE "[^\n :]*[/\\\\]([^/\\\\\n :]+:[0-9]+: )" "\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# name|arguments (,-separated)|variables (NAME=value, ,-separated)
set(cases
  "default||"
  "brief|--gtest_brief=1|"
  "filtered|--gtest_filter=Alpha.*:Beta.*:-Alpha.Fails|"
  "passing with a disabled test|--gtest_filter=Alpha.P*:Alpha.DISABLED_*:Size/0.*|"
  "brief without times|--gtest_brief=1,--gtest_print_time=0|"
  "no times|--gtest_print_time=0|"
  "disabled tests run|--gtest_also_run_disabled_tests|"
  "fail fast|--gtest_fail_fast|"
  "fail fast, brief|--gtest_fail_fast,--gtest_brief=1|"
  "a shard||GTEST_TOTAL_SHARDS=3,GTEST_SHARD_INDEX=1"
  "isolated||TEST_ISOLATE=1")

set(compared 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 arguments)
  list(GET fields 2 variables)
  string(REPLACE "," ";" arguments "${arguments}")
  string(REPLACE "," ";" variables "${variables}")
  set(results)
  foreach(side THEIRS OURS)
    set(environment)
    foreach(variable IN LISTS variables)
      if(variable MATCHES "^TEST_" AND side STREQUAL "THEIRS")
        continue()  # the runner's own, not GoogleTest's
      endif()
      list(APPEND environment ${variable})
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${${side}} ${arguments}
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    normalised("${out}" out)
    set(${side}_out "${out}")
    set(${side}_status "${status}")
  endforeach()
  if(NOT OURS_out STREQUAL THEIRS_out)
    file(WRITE ${WORK_DIR}/ours.txt "${OURS_out}")
    file(WRITE ${WORK_DIR}/theirs.txt "${THEIRS_out}")
    message(FATAL_ERROR "${name}: the consoles differ (diff ${WORK_DIR}/theirs.txt "
      "${WORK_DIR}/ours.txt)\nours:\n${OURS_out}\nGoogleTest's:\n${THEIRS_out}")
  endif()
  if(NOT OURS_status STREQUAL THEIRS_status)
    message(FATAL_ERROR "${name}: ended with ${OURS_status} here, ${THEIRS_status} on GoogleTest")
  endif()
  if(OURS_out STREQUAL "")
    message(FATAL_ERROR "${name}: no console at all")
  endif()
  math(EXPR compared "${compared} + 1")
endforeach()
message(STATUS "${compared} consoles equal to GoogleTest's")

# --gtest_output=xml: GoogleTest's XML dialect, equal but for the times,
# the timestamps and the directories of file names.
foreach(side THEIRS OURS)
  file(REMOVE ${WORK_DIR}/${side}.xml)
  execute_process(COMMAND ${${side}} --gtest_output=xml:${WORK_DIR}/${side}.xml
    OUTPUT_QUIET ERROR_QUIET)
  if(NOT EXISTS ${WORK_DIR}/${side}.xml)
    message(FATAL_ERROR "${side} wrote no ${WORK_DIR}/${side}.xml")
  endif()
  file(READ ${WORK_DIR}/${side}.xml xml)
  string(REGEX REPLACE " time=\"[^\"]*\"" " time=\"T\"" xml "${xml}")
  string(REGEX REPLACE " timestamp=\"[^\"]*\"" " timestamp=\"S\"" xml "${xml}")
  string(REGEX REPLACE "[^\n\"\[ :]*[/\\]([^/\\\n\" :]+\\.cpp)" "\\1" xml "${xml}")
  set(${side}_xml "${xml}")
endforeach()
if(NOT OURS_xml STREQUAL THEIRS_xml)
  file(WRITE ${WORK_DIR}/ours_normalised.xml "${OURS_xml}")
  file(WRITE ${WORK_DIR}/theirs_normalised.xml "${THEIRS_xml}")
  message(FATAL_ERROR "the XML reports differ (diff ${WORK_DIR}/theirs_normalised.xml "
    "${WORK_DIR}/ours_normalised.xml)")
endif()
string(REGEX MATCHALL "<testcase " testcases "${OURS_xml}")
list(LENGTH testcases testcases)
if(testcases LESS 10)
  message(FATAL_ERROR "the XML report holds ${testcases} tests:\n${OURS_xml}")
endif()
# A report that cannot be written is an error, and the run fails.
execute_process(COMMAND ${OURS} --gtest_filter=Alpha.Passes --gtest_output=xml:/dev/null/report.xml
  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE status)
if(status EQUAL 0 OR NOT err STREQUAL
    "error: --gtest_output: cannot write the XML report to /dev/null/report.xml\n")
  message(FATAL_ERROR "an unwritable report ended with ${status} and said: ${err}")
endif()
message(STATUS "the XML report equal to GoogleTest's, ${testcases} tests")
