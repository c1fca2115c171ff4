# The program's Windows resources, read back from the built file with
# windres: the snail icon, whose first group Explorer, the taskbar and
# Alt+Tab take, holds every rendered size from 16 to 256 pixels, and the
# version block carries the project's version and the game's names.
# Run with -DWINDRES=<MinGW windres> -DPROGRAM=<kriechderby.exe> -DVERSION=<project version>
#          -DICON_SIZES=<the rendered sizes>
cmake_minimum_required(VERSION 3.25)
foreach(var WINDRES PROGRAM VERSION ICON_SIZES)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${WINDRES} -i "${PROGRAM}" -J coff -O rc RESULT_VARIABLE result
                OUTPUT_VARIABLE resources ERROR_VARIABLE error)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "windres cannot read the resources of ${PROGRAM}: ${error}")
endif()

set(failures "")
# windres writes each icon of a group as "width height colours pad" in octal
# escapes; 256 pixels are written as 0.
string(REGEX MATCH "RT_GROUP_ICON \\*/\nBEGIN\n[^\n]*Has ([0-9]+) elements[^\n]*\n[^\n]*\n(([^\n]*Element no [0-9]+[^\n]*\n)+)"
       group "${resources}")
set(group_entries "${CMAKE_MATCH_2}")
if(NOT group)
    string(APPEND failures "  no icon group\n")
else()
    foreach(size IN LISTS ICON_SIZES)
        math(EXPR byte "${size} % 256")
        math(EXPR high "${byte} / 64")
        math(EXPR middle "(${byte} / 8) % 8")
        math(EXPR low "${byte} % 8")
        set(escape "\\\\${high}${middle}${low}")
        if(NOT group_entries MATCHES "\"${escape}${escape}\\\\000\\\\000\", 1, 32,")
            string(APPEND failures "  the icon group has no ${size}x${size} picture in 32 bits\n")
        endif()
    endforeach()
endif()

string(REPLACE "." ", " file_version "${VERSION}")
if(NOT resources MATCHES "\n FILEVERSION ${file_version}, 0\n")
    string(APPEND failures "  the version block's FILEVERSION is not ${file_version}, 0\n")
endif()
foreach(value IN ITEMS "FileVersion\", \"${VERSION}" "ProductVersion\", \"${VERSION}" "ProductName\", \"Kriechderby"
                       "OriginalFilename\", \"kriechderby.exe")
    if(NOT resources MATCHES "VALUE \"${value}\"")
        string(APPEND failures "  the version block lacks ${value}\"\n")
    endif()
endforeach()
foreach(name IN ITEMS CompanyName FileDescription LegalCopyright)
    if(NOT resources MATCHES "VALUE \"${name}\", \"[^\"]+\"")
        string(APPEND failures "  the version block has no ${name}\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "The program's Windows resources are not as they should be:\n${failures}")
endif()
message(STATUS "The icon holds the sizes ${ICON_SIZES}; the version block says ${VERSION}")
