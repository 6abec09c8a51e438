# Run after a test executable is built (see test_runner_discover_tests):
# lists its tests and writes the CTest file that registers each of them.

cmake_minimum_required(VERSION 3.20)

# A bracket argument that holds `text` whatever brackets it contains.
function(_test_runner_bracket out text)
  set(level "=")
  while(text MATCHES "]${level}]")
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

function(_test_runner_list out)
  execute_process(
    COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --list --format terse ${ARGN}
    WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR
      "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${errors}${listing}")
  endif()
  # One line per test: NAME ": test" or NAME ": benchmark".
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.+): (test|benchmark)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The tags of the tagged tests, from a listing kept for discovery: one line
# "TAG,TAG NAME" each. Sets _test_runner_labels_<NAME> to the CTest labels.
function(_test_runner_read_tags)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TEST_RUNNER_LIST_TAGS=1
      ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --list --format terse
    WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR
      "Listing the tags of ${TEST_EXECUTABLE} failed (${status}):\n${errors}${listing}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) (.+)$")
      string(REPLACE "," ";" labels "${CMAKE_MATCH_1}")
      set("_test_runner_labels_${CMAKE_MATCH_2}" "${labels}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

_test_runner_list(all_tests)
_test_runner_list(ignored_tests --ignored)
_test_runner_read_tags()

_test_runner_bracket(executable "${TEST_EXECUTABLE}")
_test_runner_bracket(directory "${TEST_WORKING_DIRECTORY}")
set(extra "")
foreach(arg IN LISTS TEST_EXTRA_ARGS)
  _test_runner_bracket(quoted "${arg}")
  string(APPEND extra " ${quoted}")
endforeach()
set(properties "")
foreach(property IN LISTS TEST_PROPERTIES)
  _test_runner_bracket(quoted "${property}")
  string(APPEND properties " ${quoted}")
endforeach()

set(content "# Generated from the listing of ${TEST_EXECUTABLE}\n")
foreach(name IN LISTS all_tests)
  _test_runner_bracket(test_name "${TEST_PREFIX}${name}")
  _test_runner_bracket(runner_name "${name}")
  # `--` keeps a name that begins with a dash from being read as an option.
  string(APPEND content
    "add_test(${test_name} ${TEST_EXECUTOR} ${executable}${extra} --exact -- ${runner_name})\n"
    "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${directory}${properties})\n")
  if(DEFINED "_test_runner_labels_${name}")
    _test_runner_bracket(labels "${_test_runner_labels_${name}}")
    string(APPEND content "set_tests_properties(${test_name} PROPERTIES LABELS ${labels})\n")
  endif()
  if(name IN_LIST ignored_tests)
    string(APPEND content "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
