# What makes kriechderby.exe look like a Windows program: the snail icon and
# a version block, compiled in from packaging/windows/kriechderby.rc.in with
# MinGW's windres (CMake's RC language). Included from the top-level
# CMakeLists.txt for the Windows build, after the icon sizes are rendered.

enable_language(RC)

# The copyright holder and the one-line description each have one home: the
# licence and the launcher entry. The installer names the same publisher.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KRIECHDERBY_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?[0-9, -]+ " "" KRIECHDERBY_PUBLISHER "${KRIECHDERBY_COPYRIGHT}")
file(STRINGS ${PROJECT_SOURCE_DIR}/data/${KRIECHDERBY_APP_ID}.desktop KRIECHDERBY_DESCRIPTION REGEX "^Comment=" LIMIT_COUNT 1)
string(REGEX REPLACE "^Comment=" "" KRIECHDERBY_DESCRIPTION "${KRIECHDERBY_DESCRIPTION}")
# windres reads its strings in the build machine's code page; the values are
# plain ASCII so that every code page reads them alike.
foreach(value IN ITEMS KRIECHDERBY_COPYRIGHT KRIECHDERBY_PUBLISHER KRIECHDERBY_DESCRIPTION)
    if(NOT ${value} MATCHES "^[ -~]+$")
        message(FATAL_ERROR "${value} ('${${value}}') must be printable ASCII for the version block")
    endif()
endforeach()

# One .ico holds every rendered size; icotool (Debian's icoutils) stores the
# 256 px picture as PNG, as Windows reads it from Vista on, and the smaller
# ones as bitmaps, which every version reads.
find_program(ICOTOOL icotool)
if(NOT ICOTOOL)
    message(FATAL_ERROR "icotool is missing (Debian package icoutils); scripts/windows.sh installs it")
endif()
set(kriechderby_ico ${CMAKE_CURRENT_BINARY_DIR}/icons/kriechderby.ico)
set(ico_bitmaps ${icon_pngs})
list(FILTER ico_bitmaps EXCLUDE REGEX "/256\\.png$")
add_custom_command(OUTPUT ${kriechderby_ico}
    COMMAND ${ICOTOOL} --create --output=${kriechderby_ico} ${ico_bitmaps}
            --raw=${CMAKE_CURRENT_BINARY_DIR}/icons/256.png
    DEPENDS ${icon_pngs}
    COMMENT "Making the Windows icon"
    VERBATIM)
add_custom_target(windows_icon DEPENDS ${kriechderby_ico})

configure_file(packaging/windows/kriechderby.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kriechderby.rc @ONLY)
target_sources(kriechderby PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/kriechderby.rc)
# windres reads the icon itself, which no scan of the .rc finds.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/kriechderby.rc PROPERTIES OBJECT_DEPENDS ${kriechderby_ico})
add_dependencies(kriechderby windows_icon)
