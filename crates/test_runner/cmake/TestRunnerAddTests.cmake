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

# CMake lists split at `;` and treat `[`, `]` and `\` specially, so while
# names are held in lists these four are replaced by control characters
# that no listed name holds; _test_runner_decode restores them.
string(ASCII 1 _test_runner_semicolon)
string(ASCII 2 _test_runner_open)
string(ASCII 3 _test_runner_close)
string(ASCII 4 _test_runner_backslash)
set(_test_runner_reserved
  "${_test_runner_semicolon}${_test_runner_open}${_test_runner_close}${_test_runner_backslash}")

function(_test_runner_decode out text)
  string(REPLACE "${_test_runner_semicolon}" ";" text "${text}")
  string(REPLACE "${_test_runner_open}" "[" text "${text}")
  string(REPLACE "${_test_runner_close}" "]" text "${text}")
  string(REPLACE "${_test_runner_backslash}" "\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `listing` with the four characters encoded; a listed name that already
# holds one of their stand-ins cannot be told apart, so it is an error.
function(_test_runner_encode out listing)
  if(listing MATCHES "[${_test_runner_reserved}]")
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists a test whose name holds a control character "
      "(U+0001 to U+0004), which CTest discovery cannot register; rename it")
  endif()
  string(REPLACE ";" "${_test_runner_semicolon}" listing "${listing}")
  string(REPLACE "[" "${_test_runner_open}" listing "${listing}")
  string(REPLACE "]" "${_test_runner_close}" listing "${listing}")
  string(REPLACE "\\" "${_test_runner_backslash}" listing "${listing}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# Runs the listing command given after `what` and returns its output with the
# names encoded (see above); a failed listing stops discovery.
function(_test_runner_run_listing out what)
  execute_process(
    COMMAND ${ARGN}
    WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR
      "Listing the ${what} of ${TEST_EXECUTABLE} failed (${status}):\n${errors}${listing}")
  endif()
  _test_runner_encode(listing "${listing}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

function(_test_runner_list out)
  _test_runner_run_listing(listing tests
    ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --list --format terse ${ARGN})
  # One line per test: NAME ": test" or NAME ": benchmark". The names stay
  # encoded (see above) for as long as they are held in lists.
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
# "TAG,TAG NAME" each. Sets _test_runner_labels_<encoded NAME> to the CTest
# labels.
function(_test_runner_read_tags)
  # A tag holds none of the encoded characters; the names are encoded as
  # in the listing of names, and the labels are keyed by the encoded name.
  _test_runner_run_listing(listing tags
    "${CMAKE_COMMAND}" -E env TEST_RUNNER_LIST_TAGS=1
    ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --list --format terse)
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

# An entry passes only when the runner's summary of its one-test run says
# the test passed, whatever the exit status (a test that ends the process
# with status 0 prints no summary); one whose test is ignored as it runs is
# skipped. Only the run's own closing line counts: the summary must be the
# last thing printed (`$` is the end of the output), so a test that quotes
# a summary in its output and then fails cannot pass its entry; after it
# may stand only the terse format's ignore note and a repeated run's last
# line. The summary's `;` would split a property into a list: `.` stands
# for it; `[^.]*` admits the colour codes around "ok" under `--color always`.
set(_test_runner_summary_end
  " 0 measured. [0-9]+ filtered out. finished in [0-9]+\\.[0-9]+s\n\n(test: [^\n]*\n\n)?(all [0-9]+ rounds passed\n)?$")
string(CONCAT outcomes
  " PASS_REGULAR_EXPRESSION [=[test result: [^.]*ok[^.]*\\. 1 passed. 0 failed. 0 ignored."
  "${_test_runner_summary_end}]=]"
  " SKIP_REGULAR_EXPRESSION [=[test result: [^.]*ok[^.]*\\. 0 passed. 0 failed. 1 ignored."
  "${_test_runner_summary_end}]=]")

set(content "# Generated from the listing of ${TEST_EXECUTABLE}\n")
foreach(encoded IN LISTS all_tests)
  _test_runner_decode(name "${encoded}")
  _test_runner_bracket(test_name "${TEST_PREFIX}${name}")
  _test_runner_bracket(runner_name "${name}")
  # `--` keeps a name that begins with a dash from being read as an option.
  string(APPEND content
    "add_test(${test_name} ${TEST_EXECUTOR} ${executable}${extra} --exact -- ${runner_name})\n"
    "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${directory}${outcomes}"
    "${properties})\n")
  if(DEFINED "_test_runner_labels_${encoded}")
    _test_runner_bracket(labels "${_test_runner_labels_${encoded}}")
    string(APPEND content "set_tests_properties(${test_name} PROPERTIES LABELS ${labels})\n")
  endif()
  if(encoded IN_LIST ignored_tests)
    string(APPEND content "set_tests_properties(${test_name} PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
