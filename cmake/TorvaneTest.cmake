# torvane_add_test(NAME SOURCES... [LIBS ...]): a GoogleTest executable beside the code it
# tests, linked with the module's core and the tests' own main (tests/main), its tests
# registered with CTest.
function(torvane_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} torvane_test_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
                                  ${TORVANE_WINE_TEST_PROPERTIES})
endfunction()

# Under Wine every test runs while the prefix's default desktop is held open: the fixture
# wine_desktop (tests/main/CMakeLists.txt) holds it before the first test and releases it
# after the last.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(TORVANE_WINE_TEST_PROPERTIES FIXTURES_REQUIRED wine_desktop)
else()
  set(TORVANE_WINE_TEST_PROPERTIES)
endif()

# torvane_wine_tests(TEST...): tests registered with add_test that run programs under Wine.
function(torvane_wine_tests)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_desktop)
endfunction()
