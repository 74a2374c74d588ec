# The kit services (see kit.h) and the host operations (see host_ops.h).
target_sources(torvane_core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/host_ops.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit_memory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit_print.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit_lowercase.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit_paths.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/kit_channel.cpp)
if(WIN32)
  target_sources(torvane_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kit_files_win.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/kit_chars_win.cpp)
else()
  target_sources(torvane_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/kit_files_posix.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/kit_chars_posix.cpp)
endif()

if(TORVANE_TESTS)
  torvane_add_test(kit_test
    ${CMAKE_CURRENT_SOURCE_DIR}/kit_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/host_ops_test.cpp
    LIBS torvane_core)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # The character scans once more in code page 932, which the locale sets under Wine.
    add_test(NAME KitTest.ScansStepByCharactersOfTheAnsiCodePage.932
             COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh $<TARGET_FILE:kit_test>
                     --gtest_filter=KitTest.ScansStepByCharactersOfTheAnsiCodePage)
    set_tests_properties(KitTest.ScansStepByCharactersOfTheAnsiCodePage.932 PROPERTIES
                         ENVIRONMENT "LANG=ja_JP.UTF-8;LC_ALL=;TORVANE_EXPECT_ACP=932")
  endif()
endif()
