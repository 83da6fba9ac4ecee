# Registers the tests of a built GoogleTest program with CTest, one CTest test per test suite:
# the suite's tests run in one process, which starts the program once rather than once for each
# test (a program of the sanitized build takes a second or two to start).
#   cmake -DTEST_EXECUTABLE=<program> -DTEST_NAME=<program's name> -DTEST_WORKING_DIR=<folder>
#         -DTEST_TIMEOUT=<seconds> -DTEST_LABELS=<labels> -DCTEST_FILE=<file written>
#         -P gtest_suites.cmake
# A suite whose tests all pass but some skip exits with the skip code (src/testing/test_main.cpp)
# and shows as skipped; a failure always shows as failed. Only a suite with a test that runs is
# registered (a line of other output that reads like a suite's, or a suite of disabled tests,
# would register a test that runs nothing), and a program that registers no suite at all fails
# to register.
set(skip_code 77)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                TIMEOUT 120
                RESULT_VARIABLE result
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result}):\n${listing}${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends with a dot, followed by a comment on the
  # type or value of typed and parameterized suites; its tests follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      set(suite "")
    elseif(NOT DEFINED tests_of_${suite})
      set(tests_of_${suite} 0)
    endif()
  elseif(line MATCHES "^  ([^ ]+)")
    # A test of the suite above, unless disabled.
    if(suite AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      if(tests_of_${suite} EQUAL 0)
        list(APPEND suites "${suite}")
      endif()
      math(EXPR tests_of_${suite} "${tests_of_${suite}} + 1")
    endif()
  else()
    # Any other line ends the suite: what follows it is no test of it.
    set(suite "")
  endif()
endforeach()
if(NOT suites)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test to run:\n${listing}${errors}")
endif()

set(script "")
foreach(suite IN LISTS suites)
  set(test "${TEST_NAME}.${suite}")
  string(APPEND script
    "add_test([==[${test}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES\n"
    "  WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]\n"
    "  TIMEOUT ${TEST_TIMEOUT}\n"
    "  ENVIRONMENT QUOR_TEST_SKIP_EXIT_CODE=${skip_code}\n"
    "  COST ${tests_of_${suite}}\n"
    "  SKIP_RETURN_CODE ${skip_code}")
  if(TEST_LABELS)
    string(APPEND script "\n  LABELS [==[${TEST_LABELS}]==]")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
