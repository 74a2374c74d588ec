# The client connection and the module resources: see client.h.
target_sources(torvane_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/client.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/version_block.cpp)
if(WIN32)
  target_sources(torvane_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/module_resources_win.cpp)
else()
  target_sources(torvane_core PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/module_resources_posix.cpp)
endif()
