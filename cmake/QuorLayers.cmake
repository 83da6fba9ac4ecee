# quor_add_layers_test(<test> LAYERS <target> <header> [<target> <header> ...])
# A program built in layers has each layer a library that sees its own headers
# and those of the layers it links, and no others. The test checks that the
# build keeps it so: in every layer a probe compiles the layer's own header, and
# a probe including the header of each listed layer that it does not link
# (directly or through the layers it links) fails because that header is not on
# its include path. The layers are listed lowest first, each with one of its
# headers as its sources spell it. The probes are built only by the test
# (check_layers.cmake beside this file), which carries the label `layers`.
set(QUOR_LAYER_PROBE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Appends to <out> every target that <target> links, directly or through the
# targets it links (imported targets end the walk: they are not layers).
function(quor_linked_targets target out)
  set(seen ${${out}})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  if(NOT links)
    set(links "")
  endif()
  foreach(link ${links})
    # A group of libraries or a link-only item names its targets inside.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    string(REGEX REPLACE "^\\$<LINK_GROUP:[A-Z_]+,(.*)>$" "\\1" link "${link}")
    string(REPLACE "," ";" named "${link}")
    foreach(item ${named})
      if(TARGET ${item} AND NOT item IN_LIST seen)
        get_target_property(imported ${item} IMPORTED)
        list(APPEND seen ${item})
        if(NOT imported)
          quor_linked_targets(${item} seen)
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(quor_add_layers_test name)
  cmake_parse_arguments(ARG "" "" "LAYERS" ${ARGN})
  list(LENGTH ARG_LAYERS entries)
  math(EXPR odd "${entries} % 2")
  if(entries LESS 4 OR odd)
    message(FATAL_ERROR "quor_add_layers_test(${name}): give two or more layers, each with a header")
  endif()
  math(EXPR last "${entries} - 2")
  set(layers "")
  set(headers "")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR h "${i} + 1")
    list(GET ARG_LAYERS ${i} layer)
    list(GET ARG_LAYERS ${h} header)
    list(APPEND layers ${layer})
    list(APPEND headers ${header})
  endforeach()

  # Each probe is the probe source compiled in one layer with the header it
  # includes; the test is handed "<probe target>|<its object>|<layer>|<header>"
  # for each.
  set(own "")
  set(refused "")
  set(index 0)
  foreach(layer ${layers})
    list(GET headers ${index} header)
    add_library(layer_probe_${layer}_own OBJECT EXCLUDE_FROM_ALL ${QUOR_LAYER_PROBE_DIR}/layer_probe.cpp)
    target_compile_definitions(layer_probe_${layer}_own PRIVATE LAYER_PROBE_HEADER="${header}")
    target_link_libraries(layer_probe_${layer}_own PRIVATE ${layer})
    list(APPEND own
         "layer_probe_${layer}_own|$<TARGET_OBJECTS:layer_probe_${layer}_own>|${layer}|${header}")

    set(linked "")
    quor_linked_targets(${layer} linked)
    set(other_index 0)
    foreach(other ${layers})
      if(NOT other STREQUAL layer AND NOT other IN_LIST linked)
        list(GET headers ${other_index} other_header)
        set(probe layer_probe_${layer}_to_${other})
        add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${QUOR_LAYER_PROBE_DIR}/layer_probe.cpp)
        target_compile_definitions(${probe} PRIVATE LAYER_PROBE_HEADER="${other_header}")
        target_link_libraries(${probe} PRIVATE ${layer})
        list(APPEND refused "${probe}|$<TARGET_OBJECTS:${probe}>|${layer}|${other_header}")
      endif()
      math(EXPR other_index "${other_index} + 1")
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()

  string(REPLACE ";" "," own "${own}")
  string(REPLACE ";" "," refused "${refused}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DGENERATOR=${CMAKE_GENERATOR}
                   "-DOWN=${own}" "-DREFUSED=${refused}"
                   -P ${QUOR_LAYER_PROBE_DIR}/check_layers.cmake)
  # The probes are built in the build tree itself: one such test at a time.
  set_tests_properties(${name} PROPERTIES LABELS layers TIMEOUT 600 RESOURCE_LOCK quor_build_tree
                       COST ${QUOR_LONG_TEST_COST})
endfunction()

# quor_add_link_order_test(<test> LAYERS <target>...)
# The layers (static libraries, listed lowest first) link in one order: none
# needs a symbol that only a layer it does not link defines, one above it or
# beside it. Each layer gets a program of every object of its library and
# nothing but what the layer links (<target>_links_alone), built with the
# rest, so that a call the wrong way fails the build; and the test reads the
# libraries' symbols with nm and names each such call with the object that
# makes it (check_link_order.py beside this file).
function(quor_add_link_order_test name)
  cmake_parse_arguments(ARG "" "" "LAYERS" ${ARGN})
  list(LENGTH ARG_LAYERS count)
  if(count LESS 2)
    message(FATAL_ERROR "quor_add_link_order_test(${name}): give two or more layers")
  endif()
  set(specs "")
  foreach(layer ${ARG_LAYERS})
    set(linked "")
    quor_linked_targets(${layer} linked)
    set(below "")
    foreach(other ${ARG_LAYERS})
      if(other IN_LIST linked)
        list(APPEND below ${other})
      endif()
    endforeach()
    string(REPLACE ";" "," below "${below}")
    list(APPEND specs "${layer}|$<TARGET_FILE:${layer}>|${below}")

    add_executable(${layer}_links_alone ${QUOR_LAYER_PROBE_DIR}/link_probe_main.cpp)
    target_link_libraries(${layer}_links_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
  endforeach()
  add_test(NAME ${name}
           COMMAND ${QUOR_PYTHON} -B ${QUOR_LAYER_PROBE_DIR}/check_link_order.py
                   --nm ${CMAKE_NM} ${specs})
  set_tests_properties(${name} PROPERTIES LABELS layers TIMEOUT ${QUOR_TEST_TIME_LIMIT})
endfunction()
