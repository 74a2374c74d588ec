# The scripts that run the Windows build's programs under Wine, included by the toolchain
# files after they set TORVANE_WINEARCH (win32 or win64): the build tree's own prefix, of that
# width, inside the build tree.

# The Wine loader that starts the build's programs. Debian's launcher, wine, is the 32-bit
# loader: given a 64-bit program, it starts Wine's start.exe /exec in a 64-bit process, which
# starts the program in a third. The 64-bit loader starts it as one process, in half the time
# (0.08 s against 0.16 s, the Wine server's share included), which a 64-bit test run pays for
# each of its hundreds of Windows processes. Debian keeps that loader in /usr/lib/wine/.
set(TORVANE_WINE wine)
if(TORVANE_WINEARCH STREQUAL "win64")
  find_program(TORVANE_WINE64_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine
               DOC "Wine's 64-bit loader, which starts the 64-bit build's programs (wine when not found)")
  if(TORVANE_WINE64_LOADER)
    set(TORVANE_WINE ${TORVANE_WINE64_LOADER})
  endif()
endif()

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
