# The resources and the registration as the built module serves them. The suite loads the real
# module, so it is built first; off Windows it reads the embedded .res of torvane_core on its
# own as well. The readers behind them are tested in host/.
torvane_add_test(resources_test ${CMAKE_CURRENT_SOURCE_DIR}/resources_test.cpp LIBS torvane_core)
add_dependencies(resources_test torvane)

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
