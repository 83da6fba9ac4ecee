# Builds the layer probes of a configured build tree (QuorLayers.cmake makes
# them): every layer compiles a header of its own, and no layer compiles the
# header of a layer it does not link, because that header is not on its
# include path.
#   cmake -DBUILD_DIR=<build tree> -DGENERATOR=<its generator>
#         -DOWN=<probe>,<probe>,... -DREFUSED=<probe>,... -P check_layers.cmake
# Each probe is "<target>|<object file>|<layer>|<header>". The refused probes
# are built in one run that goes on past failures; each must leave no object
# and report its header as not found.
function(parse_probes list prefix)
  string(REPLACE "," ";" probes "${list}")
  set(targets "")
  set(objects "")
  foreach(probe ${probes})
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 1 object)
    list(APPEND targets ${target})
    list(APPEND objects ${object})
    # A stale object from an earlier run must not count.
    file(REMOVE ${object})
  endforeach()
  set(${prefix}_probes ${probes} PARENT_SCOPE)
  set(${prefix}_targets ${targets} PARENT_SCOPE)
endfunction()

parse_probes("${OWN}" own)
parse_probes("${REFUSED}" refused)

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${own_targets}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A layer could not include its own header:\n${output}")
endif()
message(STATUS "every layer includes its own header")

if(GENERATOR MATCHES "Ninja")
  set(keep_going -k 0)
else()
  set(keep_going -k)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${refused_targets}
                        -- ${keep_going}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# Every refused probe stops at its one include: the header's "not found" must
# be reported once for each probe that includes it.
set(failures "")
foreach(probe ${refused_probes})
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 1 object)
  list(GET fields 2 layer)
  list(GET fields 3 header)
  if(EXISTS ${object})
    string(APPEND failures "Layer ${layer} compiled an include of ${header}, a header of a layer it does not use\n")
    continue()
  endif()
  string(REPLACE "." "\\." pattern "${header}")
  string(REGEX MATCHALL "${pattern}: No such file or directory|'${pattern}' file not found" reports
         "${output}")
  list(LENGTH reports reported)
  set(same_header ${refused_probes})
  list(FILTER same_header INCLUDE REGEX "\\|${pattern}$")
  list(LENGTH same_header expected)
  if(reported LESS expected)
    string(APPEND failures "Layer ${layer}'s include of ${header} failed for another reason\n")
  else()
    message(STATUS "layer ${layer} cannot include ${header}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}${output}")
endif()
