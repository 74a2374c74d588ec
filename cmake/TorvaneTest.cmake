# torvane_add_test(NAME SOURCES... [LIBS ...]): a GoogleTest executable beside the code it
# tests, linked with the module's core and the tests' own main (tests/main), its tests
# registered with CTest.
function(torvane_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} torvane_test_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
