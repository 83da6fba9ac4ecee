# quor_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
# Tests run in a scratch folder of their own so that files they write never
# land in the source tree, each with a temporary folder (TMPDIR) of its own
# that must be empty when it ends (src/testing/test_main.cpp).
function(quor_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quor_test_support quor_test_main GTest::gtest GTest::gmock)
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work_dir})
  # Where the tests find the outside readers and the project's own files.
  target_compile_definitions(${name} PRIVATE
    QUOR_PYTHON="${QUOR_PYTHON}"
    QUOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(properties "")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${work_dir}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# quor_add_sample_archive(<target> <layouts folder> <archive variable>)
# Packs a test's own layout tables (a folder with main/ and popups/ as
# data/layouts has them) into a layout archive of the 1280 class with the
# project's generator; <target> builds it and <archive variable> names its path.
function(quor_add_sample_archive target layouts archive_var)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  get_target_property(rcc Qt6::rcc IMPORTED_LOCATION)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/sample_layouts)
  file(GLOB_RECURSE tables CONFIGURE_DEPENDS ${layouts}/*)
  add_custom_command(
    OUTPUT ${out}/NT1280.vrf
    COMMAND ${QUOR_PYTHON} ${PROJECT_SOURCE_DIR}/data/layouts/draw_pictures.py ${out}/pictures
    COMMAND ${QUOR_PYTHON} ${PROJECT_SOURCE_DIR}/data/layouts/make_layouts.py ${layouts}
            ${out}/pictures ${out}
    COMMAND ${rcc} --binary ${out}/NT1280.qrc -o ${out}/NT1280.vrf
    DEPENDS ${tables} ${PROJECT_SOURCE_DIR}/data/layouts/make_layouts.py
            ${PROJECT_SOURCE_DIR}/data/layouts/draw_pictures.py
    COMMENT "Packing the sample archive of ${target}")
  add_custom_target(${target} DEPENDS ${out}/NT1280.vrf)
  set(${archive_var} ${out}/NT1280.vrf PARENT_SCOPE)
endfunction()

# quor_add_display_run(<program target>)
# Registers a test program that drives the front end against the real graphics
# server on an X display of its own (1280x1024). The server is ended by the
# test itself; the leak check belongs to the unit tests, so it is off here.
function(quor_add_display_run name)
  add_test(NAME ${name}
           COMMAND ${QUOR_XVFB_RUN} 1280x1024 ${CMAKE_COMMAND} -E env
                   ASAN_OPTIONS=detect_leaks=0 LP_NUM_THREADS=2
                   $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
