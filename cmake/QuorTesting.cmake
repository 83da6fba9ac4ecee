set(QUOR_TESTING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The time limit of a test that sets none, in seconds: a test that hangs (a dialog never closed)
# ends there and the run goes on with the others. A cached setting, so that a configure with
# -DQUOR_TEST_TIME_LIMIT=<seconds> gives another.
set(QUOR_TEST_TIME_LIMIT 300 CACHE STRING "Time limit in seconds of a test that sets none")
# The cost of a test that runs whole programs (a minute or so): such tests start first, so that
# the run does not end waiting for one of them.
set(QUOR_LONG_TEST_COST 100)

# quor_unity_build(<target>)
# Compiles the target's sources in batches, each batch as one source: the sanitized build spends
# most of its time generating code for what every test source instantiates alike (GoogleTest's
# assertions, the containers), which a batch generates once. Names local to one source must then
# differ from those of the target's other sources; unity_names_test keeps it so.
option(QUOR_UNITY_TESTS "Compile the test programs' sources in batches" ON)
function(quor_unity_build name)
  if(QUOR_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes a type of an unnamed namespace in an included source for one of a header (the
    # warning is GCC's own: clang has none such).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # The target's sources, for unity_names_test, listed once the folder has added them all.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL quor_list_unity_sources [[${name}]])")
endfunction()

function(quor_list_unity_sources name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(folder ${name} SOURCE_DIR)
  set(listing "${name}\n")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${folder}/${source}")
    endif()
    string(APPEND listing "${source}\n")
  endforeach()
  # The project's folders its headers are included from, its own and those of what it links,
  # known once the build is generated.
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" root "${PROJECT_SOURCE_DIR}/")
  set(folders "$<FILTER:$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>,INCLUDE,^${root}>")
  string(APPEND listing "$<$<BOOL:${folders}>:-I$<JOIN:${folders},\n-I>\n>")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/unity_sources/${name}.txt CONTENT "${listing}")
endfunction()

# quor_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                [TIMEOUT <seconds>])
# Builds one GoogleTest program and registers its tests with CTest, one CTest test
# "<name>.<suite>" for each test suite, run in one process and within the time limit.
# Tests run in a scratch folder of their own so that files they write never
# land in the source tree, each with a temporary folder (TMPDIR) of its own
# that must be empty when it ends (src/testing/test_main.cpp).
function(quor_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${QUOR_TEST_TIME_LIMIT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quor_test_support quor_test_main GTest::gtest GTest::gmock)
  quor_unity_build(${name})
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work_dir})
  # Where the tests find the outside readers and the project's own files.
  target_compile_definitions(${name} PRIVATE
    QUOR_PYTHON="${QUOR_PYTHON}"
    QUOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The suites are listed from the built program, as CTest reads its tests.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${suites_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D TEST_NAME=${name}
            -D TEST_WORKING_DIR=${work_dir} -D TEST_TIMEOUT=${ARG_TIMEOUT}
            "-DTEST_LABELS=${labels}" -D CTEST_FILE=${suites_file}
            -P ${QUOR_TESTING_DIR}/gtest_suites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Runs unittest modules for a test, as `python3 -B -m unittest` does, and ends with the skip
# code 77 when none of their tests failed and some skipped:
#   COMMAND ${QUOR_PYTHON} -B ${QUOR_UNITTEST_MAIN} -v <module>
# A skip is told by the exit code alone: text in the output (a failure's message may quote
# anything) never turns a failure into a skip.
get_filename_component(QUOR_UNITTEST_MAIN
                       ${CMAKE_CURRENT_LIST_DIR}/../src/testing/python/unittest_main.py ABSOLUTE)

# quor_python_test_properties(<test> [TIMEOUT <seconds>])
# For a test that runs unittest modules through QUOR_UNITTEST_MAIN: a run whose tests passed but
# some of them skipped shows as skipped, and the run has a time limit.
function(quor_python_test_properties name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${QUOR_TEST_TIME_LIMIT})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${QUOR_LONG_TEST_COST}
                       SKIP_RETURN_CODE 77)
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
                   ASAN_OPTIONS=detect_leaks=0 LP_NUM_THREADS=2 QUOR_TEST_SKIP_EXIT_CODE=77
                   $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
                       COST ${QUOR_LONG_TEST_COST})
endfunction()

# Test programs take their main function from quor_test_main, which ends a run whose tests
# passed but some skipped with the skip code the test gives (QUOR_TEST_SKIP_EXIT_CODE) and fails
# a run in which no test ran. GoogleTest's own main ends such runs with 0, a pass: the configure
# names every program that links it and stops.
function(quor_check_test_mains)
  set(folders ${PROJECT_SOURCE_DIR})
  set(offending "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(libraries ${target} LINK_LIBRARIES)
      foreach(main GTest::gtest_main GTest::Main gtest_main)
        if(main IN_LIST libraries)
          list(APPEND offending ${target})
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(offending)
    list(JOIN offending ", " offending)
    message(FATAL_ERROR "Test programs linked with GoogleTest's own main, which ends a run that "
                        "skipped with 0: ${offending}. Link quor_test_main instead.")
  endif()
endfunction()
if(QUOR_BUILD_TESTS)
  cmake_language(DEFER CALL quor_check_test_mains)
endif()
