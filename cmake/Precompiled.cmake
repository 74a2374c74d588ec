# Precompiled headers for the targets of many sources. Most of the compile time of each source
# of hostsim and of the tests went into parsing the same headers of the C++ library (and, for
# the tests, of GoogleTest) again; precompiled, they are parsed once per target (once per build
# for all the tests). The module's own code (torvane_core, the DLL) is compiled as it is, each
# source with the headers that it includes. -DTORVANE_PCH=OFF builds without them.
option(TORVANE_PCH "Precompile the headers that hostsim's and the tests' sources share" ON)
# Unity builds of the same targets: what remained of their compile time went into compiling the
# same inline functions and templates (the C++ library's containers and strings, GoogleTest's
# assertions) once in each source and, in an optimized or sanitized build, optimizing or
# instrumenting each copy; compiled a few sources at a time in one translation unit, each is
# compiled once per batch. Their sources keep their own names apart (no name of an anonymous
# namespace in two sources of a target, each macro undefined after use), so that together they
# compile to what they compile to apart. The module's own code (torvane_core, the DLL) is
# compiled a source at a time, as the reproducibility check builds it. -DTORVANE_UNITY=OFF
# builds every source alone.
option(TORVANE_UNITY "Compile hostsim's and the tests' sources a few at a time (unity builds)" ON)

# The C++ library's headers that hostsim's sources and the tests include most.
set(TORVANE_PCH_STD <algorithm> <array> <cstdint> <cstring> <filesystem> <functional> <map>
                    <memory> <optional> <string> <string_view> <vector>)

# torvane_precompile(TARGET): TARGET's sources get the C++ library's shared headers precompiled,
# in a Debug build, and are compiled in unity builds (torvane_unity). An optimized build
# compiles them without the precompiled headers: there the time goes into optimizing rather
# than parsing, which the unity build shortens. (Either changes what the optimizer inlines, and
# so the bytes of a program that the packages ship, hostsim.exe; the unity build the same way
# in every build, as it saves a third of the Windows builds' time.)
function(torvane_precompile target)
  if(TORVANE_PCH AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_precompile_headers(${target} PRIVATE ${TORVANE_PCH_STD})
  endif()
  torvane_unity(${target})
endfunction()

# torvane_unity(TARGET): TARGET's sources are compiled in unity builds (TORVANE_UNITY).
function(torvane_unity target)
  if(TORVANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()
