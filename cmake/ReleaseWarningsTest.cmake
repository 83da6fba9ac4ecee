# release_warnings_test: every target of the release configuration (tests, fuzz programs and
# benchmarks included) is built from scratch in a folder of this build tree, and any warning of
# the compiler or the linker fails it. GCC's optimiser warns of writes past a buffer or
# overlapping copies only in an optimised build, which the sanitized test build is not. A whole
# release build takes longer than the default run can give it: it carries the label
# release-build, which the default run leaves out (ctest -L release-build runs it).
add_test(NAME release_warnings_test
         COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/release-warnings
                 ${PROJECT_BINARY_DIR}/release-warnings)
set_tests_properties(release_warnings_test PROPERTIES LABELS release-build PROCESSORS 2
                     TIMEOUT 10800)
