# hostsim's own tests, and a small module that exercises the host without the real one.
add_library(hostsim_probe_module SHARED test/probe_module.cpp)
target_link_libraries(hostsim_probe_module PRIVATE hostsim_lib)
if(WIN32)
  set_target_properties(hostsim_probe_module PROPERTIES PREFIX "")
endif()

torvane_add_test(hostsim_test
  formats/dialog_template_test.cpp
  formats/document_test.cpp
  core/params_test.cpp
  formats/script_test.cpp
  host_test.cpp
  LIBS hostsim_lib)
add_dependencies(hostsim_test hostsim_probe_module)

# The command line's options; off Windows also checked against docs/hostsim.md.
torvane_add_test(hostsim_cli_test cli/options_test.cpp LIBS hostsim_cli)
if(NOT WIN32)
  target_compile_definitions(hostsim_cli_test
                             PRIVATE TORVANE_HOSTSIM_DOCS="${CMAKE_SOURCE_DIR}/docs/hostsim.md")
endif()
