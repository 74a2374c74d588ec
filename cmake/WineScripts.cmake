# The scripts that run the Windows build's programs under Wine, included by the toolchain
# files after they set TORVANE_WINEARCH (win32 or win64): the build tree's own prefix, of that
# width, inside the build tree.

# Wine runs the test executables; its prefix lives inside the build tree.
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
# The GUI tests run on a desktop of Wine's explorer, with Tahoma in the prefix.
get_filename_component(TORVANE_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/../scripts ABSOLUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-gui.sh.in ${CMAKE_BINARY_DIR}/wine-gui.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
# The default desktop held open around a run of test processes (tests/main/desktop_holder.cpp).
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-desktop.sh.in ${CMAKE_BINARY_DIR}/wine-desktop.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
