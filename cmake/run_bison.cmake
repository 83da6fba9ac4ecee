# Runs bison on a grammar (the calculator's formulas, the front end's start-up
# configuration) and fails unless it reports exactly the conflicts the grammar
# is written to have.
#   cmake -DBISON=... -DGRAMMAR=... -DOUTPUT=... -DDEFINES=...
#         -DSHIFT_REDUCE=n -DREDUCE_REDUCE=n -P run_bison.cmake
execute_process(
  COMMAND ${BISON} -Wall -o ${OUTPUT} --defines=${DEFINES} ${GRAMMAR}
  RESULT_VARIABLE result
  ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bison failed:\n${report}")
endif()
set(found_sr 0)
set(found_rr 0)
if(report MATCHES "([0-9]+) shift/reduce conflicts?")
  set(found_sr ${CMAKE_MATCH_1})
endif()
if(report MATCHES "([0-9]+) reduce/reduce conflicts?")
  set(found_rr ${CMAKE_MATCH_1})
endif()
if(NOT found_sr EQUAL SHIFT_REDUCE OR NOT found_rr EQUAL REDUCE_REDUCE)
  file(REMOVE ${OUTPUT} ${DEFINES})
  message(FATAL_ERROR "formula grammar: ${found_sr} shift/reduce and ${found_rr} reduce/reduce "
                      "conflicts, expected ${SHIFT_REDUCE} and ${REDUCE_REDUCE}:\n${report}")
endif()
string(REGEX REPLACE "[^\n]*conflicts?[^\n]*\n?" "" other "${report}")
string(REGEX REPLACE "[^\n]*counterexamples[^\n]*\n?" "" other "${other}")
if(NOT other STREQUAL "")
  file(REMOVE ${OUTPUT} ${DEFINES})
  message(FATAL_ERROR "formula grammar warnings:\n${other}")
endif()
