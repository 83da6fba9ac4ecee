# release_warnings_test: sources in which GCC's optimiser has reported writes past a buffer or
# overlapping copies (-Wstringop-overflow, -Wrestrict, -Wformat-truncation) are compiled again as
# a release build compiles them, with every warning an error, so such a report fails the suite
# whatever build type runs it. Each probe takes the include folders and definitions of the library that owns
# the sources, and only the release flags (no sanitizer instrumentation, which changes what the
# optimiser sees).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()

set(quor_release_probe_options -O3 -DNDEBUG -Wall -Wextra -Werror)

function(quor_release_warning_probe name owner)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${ARGN})
  set_target_properties(${name} PROPERTIES
    COMPILE_OPTIONS "${quor_release_probe_options}"
    INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>"
    COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>")
  # No dependency on the owner: the test runs after the build has made the generated headers,
  # and building only the probes never relinks a library that other tests are running.
endfunction()

quor_release_warning_probe(release_probe_tolix TOLIX
  ${PROJECT_SOURCE_DIR}/src/tolix/src/readers/ascii_reader.cpp
  ${PROJECT_SOURCE_DIR}/src/tolix/src/data_set/scheme_table.cpp)
quor_release_warning_probe(release_probe_server quorserver_control
  ${PROJECT_SOURCE_DIR}/src/server/control/start_up.cpp)
quor_release_warning_probe(release_probe_derived derived_core
  ${PROJECT_SOURCE_DIR}/src/derived/src/definitions.cpp)

add_custom_target(release_warning_probes)
add_dependencies(release_warning_probes release_probe_tolix release_probe_server
                 release_probe_derived)

add_test(NAME release_warnings_test
         COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target release_warning_probes)
# It runs the build tool in this build tree: never beside another test that does.
set_tests_properties(release_warnings_test PROPERTIES RESOURCE_LOCK quor_build_tree)
