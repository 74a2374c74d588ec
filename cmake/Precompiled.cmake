# Precompiled headers for the targets of many sources. Most of the compile time of each source
# of hostsim and of the tests went into parsing the same headers of the C++ library (and, for
# the tests, of GoogleTest) again; precompiled, they are parsed once per target (once per build
# for all the tests). The module's own code (torvane_core, the DLL) is compiled as it is, each
# source with the headers that it includes. -DTORVANE_PCH=OFF builds without them.
option(TORVANE_PCH "Precompile the headers that hostsim's and the tests' sources share" ON)

# The C++ library's headers that hostsim's sources and the tests include most.
set(TORVANE_PCH_STD <algorithm> <array> <cstdint> <cstring> <filesystem> <functional> <map>
                    <memory> <optional> <string> <string_view> <vector>)

# torvane_precompile(TARGET): TARGET's sources get the C++ library's shared headers precompiled,
# in a Debug build. An optimized build compiles them as they are: there the headers' order
# changes what the optimizer inlines, and so the bytes of a program that the packages ship
# (hostsim.exe), while the time goes into optimizing rather than parsing.
function(torvane_precompile target)
  if(TORVANE_PCH AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_precompile_headers(${target} PRIVATE ${TORVANE_PCH_STD})
  endif()
endfunction()
