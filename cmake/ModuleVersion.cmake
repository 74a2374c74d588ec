# Sets TORVANE_VERSION (major.minor.patch) from FILEVERSION in resources/torvane.rc, the
# version block that the host reads, and stops the configuration when PRODUCTVERSION
# disagrees with it or the fourth part is not 0, so that no other place can say otherwise.
set(torvane_rc ${CMAKE_CURRENT_LIST_DIR}/../resources/torvane.rc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${torvane_rc})
file(STRINGS ${torvane_rc} torvane_rc_lines REGEX "^(FILE|PRODUCT)VERSION[ \t]")

set(torvane_number "[ \t]*([0-9]+)[ \t]*")
set(torvane_versions)
foreach(kind FILEVERSION PRODUCTVERSION)
  set(found)
  foreach(line IN LISTS torvane_rc_lines)
    if(line MATCHES "^${kind}${torvane_number},${torvane_number},${torvane_number},${torvane_number}$")
      if(NOT CMAKE_MATCH_4 STREQUAL "0")
        message(FATAL_ERROR "torvane.rc: ${kind} must end in 0, the package names three parts")
      endif()
      set(found "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "torvane.rc: no line \"${kind} a, b, c, 0\"")
  endif()
  list(APPEND torvane_versions ${found})
endforeach()

list(GET torvane_versions 0 TORVANE_VERSION)
list(GET torvane_versions 1 torvane_product_version)
if(NOT TORVANE_VERSION STREQUAL torvane_product_version)
  message(FATAL_ERROR
    "torvane.rc: FILEVERSION ${TORVANE_VERSION} and PRODUCTVERSION ${torvane_product_version} differ")
endif()
