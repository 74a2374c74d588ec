# torvane_debug_beside(TARGET): after each link of a Windows TARGET, its debug information
# (DWARF from the static C and C++ runtimes, and from the sources in a Debug build) moves
# into TARGET's file name plus ".debug" beside it, and the file itself is stripped, with a
# .gnu_debuglink section naming that file (and its CRC) so that gdb and winedbg find it. The
# install package ships the stripped file only.
#
# objcopy stamps a Windows image that it writes with the current time unless
# SOURCE_DATE_EPOCH gives one: 0 is what the link wrote (--no-insert-timestamp), so both
# files stay reproducible.
function(torvane_debug_beside target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "torvane_debug_beside: no objcopy for this toolchain")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Stripping ${target}, its debug information kept beside it"
    VERBATIM)
endfunction()
