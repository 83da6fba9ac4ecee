# Builds the layer probes of a configured build tree: every layer compiles a
# header of its own, and no layer compiles a header of the layer above it,
# because that header is not on its include path.
#   cmake -DBUILD_DIR=<build tree> -DLAYERS=<target>,<target>,... -DHEADERS=<header>,...
#         -P check_layers.cmake
# LAYERS (the layers' library targets) and HEADERS (one header of each) run in
# the same order, lowest layer first; the probes are layer_probe_<target>_own
# and layer_probe_<target>_up.
string(REPLACE "," ";" LAYERS "${LAYERS}")
string(REPLACE "," ";" HEADERS "${HEADERS}")
list(LENGTH LAYERS count)
math(EXPR last "${count} - 1")

set(own_targets "")
foreach(layer ${LAYERS})
  list(APPEND own_targets layer_probe_${layer}_own)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${own_targets}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "A layer could not include its own header:\n${output}")
endif()
message(STATUS "every layer includes its own header")

foreach(i RANGE 0 ${last})
  if(i EQUAL last)
    break()
  endif()
  list(GET LAYERS ${i} layer)
  math(EXPR above "${i} + 1")
  list(GET HEADERS ${above} header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probe_${layer}_up
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(FATAL_ERROR "Layer ${layer} compiled an include of ${header}, a header of the layer above it")
  endif()
  string(REPLACE "." "\\." pattern "${header}")
  if(NOT output MATCHES "${pattern}: No such file or directory|'${pattern}' file not found")
    message(FATAL_ERROR "Layer ${layer}'s include of ${header} failed for another reason:\n${output}")
  endif()
  message(STATUS "layer ${layer} cannot include ${header}")
endforeach()
