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
endif()
