# The resources as the built module serves them, the version-block and .res readers, and the
# client connection's callbacks. The suite loads the real module, so it is built first.
torvane_add_test(resources_test ${CMAKE_CURRENT_SOURCE_DIR}/resources_test.cpp LIBS torvane_core)
add_dependencies(resources_test torvane)
if(WIN32)
  # The test program carries the module's resources as well, so that the version-block reading
  # can be tried in process, where the module's own code runs from the program.
  target_sources(resources_test PRIVATE ${TORVANE_RES_OBJECT})
  add_dependencies(resources_test torvane_resources)
endif()

# Independent checks of the built module with binutils: machine, exports, imports, runtime
# DLLs.
find_program(TORVANE_SH sh REQUIRED)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(torvane_machine x86-64)
else()
  set(torvane_machine i386)
endif()
add_test(NAME check_module
         COMMAND ${TORVANE_SH} ${CMAKE_SOURCE_DIR}/scripts/check-module.sh ${CMAKE_BINARY_DIR}/bin
                 ${torvane_machine})
