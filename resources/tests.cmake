# The resources as the built module serves them, the version-block and .res readers, and the
# client connection's callbacks. The suite loads the real module, so it is built first.
torvane_add_test(resources_test ${CMAKE_CURRENT_SOURCE_DIR}/resources_test.cpp LIBS torvane_core)
add_dependencies(resources_test torvane)

# Independent checks of the built module with binutils: exports, imports, runtime DLLs.
find_program(TORVANE_SH sh REQUIRED)
add_test(NAME check_module
         COMMAND ${TORVANE_SH} ${CMAKE_SOURCE_DIR}/scripts/check-module.sh ${CMAKE_BINARY_DIR}/bin)
