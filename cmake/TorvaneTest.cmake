# In the Windows builds the test programs are linked by LLVM's linker (ld.lld, which links
# MinGW's objects and libraries as GNU ld does), when it is there: GNU ld took 3 to 7 processor
# seconds to link each of them, statically, with the C++ library and GoogleTest (102 of a
# 64-bit build's 343), ld.lld a tenth of a second. gcc's MinGW driver ignores -fuse-ld=lld, so
# it runs its programs through cmake/link-with-lld.sh (-wrapper), which puts ld.lld in the
# place of the linker step with the arguments that GNU ld would get. The module and
# hostsim.exe, which the packages ship, and the benchmark's programs are linked by GNU ld as
# before.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(TORVANE_LLD NAMES ld.lld ld.lld-14
               DOC "LLVM's linker, for the Windows test programs (GNU ld when not found)")
  if(NOT TORVANE_LLD)
    message(STATUS "ld.lld not found: the test programs are linked by GNU ld, which is slower")
  elseif(CMAKE_SOURCE_DIR MATCHES "," OR TORVANE_LLD MATCHES ",")
    # (-wrapper takes the program and its arguments separated by commas.)
    message(STATUS "A comma in a path of the wrapper: the test programs are linked by GNU ld")
  else()
    set(TORVANE_TEST_LINK_WRAPPER "/bin/sh,${CMAKE_SOURCE_DIR}/cmake/link-with-lld.sh,${TORVANE_LLD}")
  endif()
endif()

# torvane_test_code(TARGET): TARGET is code of the tests themselves (test programs, their
# support libraries, GoogleTest). In an optimized build (the Windows builds are Release, for
# the package) it is compiled unoptimized (-O0): the code under test (the module's core, the
# DLL, hostsim) keeps the build's own flags, while the tests' own sources, mostly GoogleTest's
# templates, cost most of the build's time and gain nothing from the optimizer. -O3 on them
# doubled the build's time and made no test faster; -O1 instead of -O0 cost a 32-bit build 35
# of its 244 processor seconds and saved the tests under Wine about one. With precompiled
# headers the tests' programs and libraries use the tests' shared ones
# (tests/main/CMakeLists.txt), made with the same flags; GoogleTest's own source, which those
# headers are made of, does not. The programs and libraries are compiled in unity builds
# (cmake/Precompiled.cmake).
# A library among them is linked into test programs only, so it is compiled as their code is
# (-fPIE where the platform has it, not -fPIC): a precompiled header holds only for sources
# compiled with the same settings.
function(torvane_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  get_target_property(type ${target} TYPE)
  if(TORVANE_TEST_LINK_WRAPPER AND type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "SHELL:-wrapper \"${TORVANE_TEST_LINK_WRAPPER}\"")
  endif()
  if(TORVANE_PCH AND NOT target STREQUAL "gtest")
    if(NOT type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    if(NOT target STREQUAL "torvane_test_main")
      target_precompile_headers(${target} REUSE_FROM torvane_test_main)
    endif()
  endif()
  # GoogleTest's library is one source already.
  if(NOT target STREQUAL "gtest")
    torvane_unity(${target})
  endif()
endfunction()
torvane_test_code(gtest)

# torvane_add_test(NAME SOURCES... [LIBS ...]): a GoogleTest executable beside the code it
# tests, linked with the module's core and the tests' own main (tests/main), its tests
# registered with CTest: on Linux each case a test of its own (Suite.Case); under Wine the
# program one test of its name (label gtest-program) that runs all its cases in one process
# and writes their results into gtest-reports/NAME.xml in the build tree, from which
# scripts/test-all.sh counts them. A Wine process start costs the process and the Wine server
# about a tenth of a processor second, paid once for each of the 160 cases a width before; a
# failing case still fails the test, GoogleTest naming it in the test's output.
function(torvane_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} torvane_test_main GTest::gtest)
  torvane_test_code(${name})
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # (The report's path as Windows names it, on Wine's drive Z: of the root: GoogleTest takes a
    # path without a drive for one inside the working folder.)
    add_test(NAME ${name} COMMAND ${name}
                                  --gtest_output=xml:Z:${CMAKE_BINARY_DIR}/gtest-reports/${name}.xml)
    # The time of all its cases: each had the preset's 300 s.
    set_tests_properties(${name} PROPERTIES LABELS gtest-program TIMEOUT 1200
                         ENVIRONMENT "TORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
                         ${TORVANE_WINE_TEST_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  endif()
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
