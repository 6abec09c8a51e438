# Compares a sample built on test_runner's GoogleTest layer (OURS) with the
# same sources built on GoogleTest (THEIRS): the same listing, the same
# result for each test run alone (as ctest runs a discovered test), and in
# a run of the whole executable the same tests failing. A run that crashes
# ends GoogleTest's process; the layer's run is isolated (TEST_ISOLATE=1)
# there, so that it goes on and names the crashing test.

function(listing exe out)
  execute_process(COMMAND ${exe} --gtest_list_tests OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${exe} --gtest_list_tests ended with ${status}:\n${text}")
  endif()
  # GoogleTest's main announces itself; a pointer parameter prints its address.
  string(REGEX REPLACE "Running main\\(\\) from [^\n]*\n" "" text "${text}")
  string(REGEX REPLACE "0x[0-9a-f]+" "<address>" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

listing(${OURS} ours_listing)
listing(${THEIRS} theirs_listing)
if(NOT ours_listing STREQUAL theirs_listing)
  message(FATAL_ERROR "the listings differ\nours:\n${ours_listing}\nGoogleTest's:\n${theirs_listing}")
endif()

# The full names of the listing.
set(names)
string(REPLACE "\n" ";" lines "${ours_listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ][^ ]*)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND names "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "no tests listed:\n${ours_listing}")
endif()

set(failing_alone)
foreach(name IN LISTS names)
  execute_process(COMMAND ${OURS} --gtest_filter=${name} OUTPUT_VARIABLE out ERROR_VARIABLE out
    RESULT_VARIABLE ours_status)
  execute_process(COMMAND ${THEIRS} --gtest_filter=${name} OUTPUT_VARIABLE theirs_out
    ERROR_VARIABLE theirs_out RESULT_VARIABLE theirs_status)
  if(ours_status EQUAL 0)
    set(ours_passed TRUE)
  else()
    set(ours_passed FALSE)
  endif()
  if(theirs_status EQUAL 0)
    set(theirs_passed TRUE)
  else()
    set(theirs_passed FALSE)
  endif()
  # A main may pass the run despite a failed test (sample 9 does): the
  # failure is read from GoogleTest's report.
  string(FIND "${theirs_out}" "[  FAILED  ] ${name}" at)
  if(NOT at EQUAL -1 OR NOT theirs_passed)
    list(APPEND failing_alone ${name})
  endif()
  if(NOT ours_passed STREQUAL theirs_passed)
    message(FATAL_ERROR "${name}: passed ${ours_passed} here (status ${ours_status}), "
      "${theirs_passed} on GoogleTest (status ${theirs_status})\nours:\n${out}\n"
      "GoogleTest's:\n${theirs_out}")
  endif()
endforeach()

# The whole executable: GoogleTest's status, and the layer's failed tests.
execute_process(COMMAND ${THEIRS} OUTPUT_VARIABLE theirs_out ERROR_VARIABLE theirs_out
  RESULT_VARIABLE theirs_status)
set(crashed FALSE)
if(NOT theirs_status MATCHES "^[0-9]+$" OR theirs_status GREATER 128)
  set(crashed TRUE)
endif()
if(crashed)
  set(ENV{TEST_ISOLATE} 1)
endif()
# The runner's own format names each failed test on a line of its own.
execute_process(COMMAND ${OURS} --test-threads 1 --format pretty OUTPUT_VARIABLE ours_out
  ERROR_VARIABLE ours_err RESULT_VARIABLE ours_pretty_status)
execute_process(COMMAND ${OURS} OUTPUT_VARIABLE ours_console ERROR_VARIABLE ours_console_err
  RESULT_VARIABLE ours_status)
unset(ENV{TEST_ISOLATE})
set(ours_failed)
string(REPLACE "\n" ";" lines "${ours_out}")
foreach(line IN LISTS lines)
  if(line MATCHES "^test ([^ ]+) \\.\\.\\. FAILED")
    list(APPEND ours_failed ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT ours_failed)
list(SORT failing_alone)
if(NOT "${ours_failed}" STREQUAL "${failing_alone}")
  message(FATAL_ERROR "a run of every test failed [${ours_failed}] here, but [${failing_alone}] "
    "fail on GoogleTest\nours:\n${ours_out}${ours_err}")
endif()
if(NOT crashed AND NOT ours_status STREQUAL theirs_status)
  message(FATAL_ERROR "the run ended with ${ours_status} here, ${theirs_status} on GoogleTest")
endif()
if(crashed AND NOT ours_status EQUAL 1)
  message(FATAL_ERROR "the isolated run ended with ${ours_status}, not 1")
endif()
# The console, as GoogleTest prints it: byte for byte once times, the
# directories of file names and GoogleTest main's greeting are set aside.
function(normalised text out)
  string(REGEX REPLACE "Running main\\(\\) from [^\n]*\n" "" text "${text}")
  string(REGEX REPLACE "\\([0-9]+ ms" "(N ms" text "${text}")
  string(REGEX REPLACE "[^\n :]*/([^/\n :]+:[0-9]+: )" "\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
if(NOT crashed)
  normalised("${theirs_out}" theirs_console)
  normalised("${ours_console}" ours_console)
  if(NOT ours_console STREQUAL theirs_console)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/ours.txt "${ours_console}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/theirs.txt "${theirs_console}")
    message(FATAL_ERROR "the consoles differ (see ours.txt and theirs.txt in "
      "${CMAKE_CURRENT_BINARY_DIR})\nours:\n${ours_console}\nGoogleTest's:\n${theirs_console}")
  endif()
endif()
# GoogleTest's sharding: each of three shards runs the same tests on both.
if(NOT crashed)
  foreach(index 0 1 2)
    set(ENV{GTEST_TOTAL_SHARDS} 3)
    set(ENV{GTEST_SHARD_INDEX} ${index})
    execute_process(COMMAND ${THEIRS} OUTPUT_VARIABLE theirs_out ERROR_VARIABLE theirs_out)
    execute_process(COMMAND ${OURS} --test-threads 1 --format pretty OUTPUT_VARIABLE ours_out
      ERROR_VARIABLE ours_err)
    unset(ENV{GTEST_TOTAL_SHARDS})
    unset(ENV{GTEST_SHARD_INDEX})
    set(theirs_ran)
    string(REGEX MATCHALL "\\[ RUN      \\] [^\n]+" runs "${theirs_out}")
    foreach(run IN LISTS runs)
      string(REGEX REPLACE "^\\[ RUN      \\] " "" run "${run}")
      list(APPEND theirs_ran ${run})
    endforeach()
    set(ours_ran)
    string(REPLACE "\n" ";" lines "${ours_out}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^test ([^ ]+) \\.\\.\\. (ok|FAILED)")
        list(APPEND ours_ran ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT "${ours_ran}" STREQUAL "${theirs_ran}")
      message(FATAL_ERROR "shard ${index} of 3 ran [${ours_ran}] here, [${theirs_ran}] on "
        "GoogleTest\nours:\n${ours_out}${ours_err}")
    endif()
  endforeach()
endif()

list(LENGTH failing_alone failing)
message(STATUS "${count} tests, ${failing} failing, as on GoogleTest (its run ended with ${theirs_status})")
