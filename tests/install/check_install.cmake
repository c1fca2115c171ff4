# Installs the build into an empty prefix and compares what arrived with the
# layout a desktop expects. Run with
#   -DBUILD_DIR=<build tree> -DPREFIX=<scratch folder> -DAPP_ID=<id> "-DICON_SIZES=16;32;..."
foreach(var BUILD_DIR PREFIX APP_ID ICON_SIZES)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    bin/kriechderby
    share/applications/${APP_ID}.desktop
    share/metainfo/${APP_ID}.metainfo.xml
    share/icons/hicolor/scalable/apps/${APP_ID}.svg
    share/doc/kriechderby/copyright)
foreach(size IN LISTS ICON_SIZES)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
list(SORT expected)

# Exactly these files: nothing missing, and no tests, benchmarks or
# libraries from the build tree on the player's disk.
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
if(NOT installed STREQUAL expected)
    string(REPLACE ";" "\n  " got "${installed}")
    string(REPLACE ";" "\n  " want "${expected}")
    message(FATAL_ERROR "installed:\n  ${got}\nexpected:\n  ${want}")
endif()

execute_process(COMMAND test -x "${PREFIX}/bin/kriechderby" RESULT_VARIABLE not_executable)
file(READ "${PREFIX}/bin/kriechderby" magic LIMIT 4 HEX)
if(not_executable OR NOT magic STREQUAL "7f454c46")
    message(FATAL_ERROR "bin/kriechderby is not an executable ELF file")
endif()

# Each PNG is as large as the folder it lies in says: width and height are
# the big-endian words at bytes 16 and 20 of the IHDR chunk.
foreach(size IN LISTS ICON_SIZES)
    set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
    file(READ "${png}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "${png}: ${width}x${height} (signature ${signature}), expected a ${size}x${size} PNG")
    endif()
endforeach()

# The pieces refer to each other by name: the launcher starts the installed
# binary and shows the installed icon, and the metainfo launches the launcher.
file(STRINGS "${PREFIX}/share/applications/${APP_ID}.desktop" exec REGEX "^Exec=")
file(STRINGS "${PREFIX}/share/applications/${APP_ID}.desktop" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=kriechderby" OR NOT icon STREQUAL "Icon=${APP_ID}")
    message(FATAL_ERROR "desktop entry has '${exec}' and '${icon}'")
endif()
file(READ "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml" metainfo)
foreach(needle "<id>${APP_ID}</id>" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
               "<binary>kriechderby</binary>")
    string(FIND "${metainfo}" "${needle}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "metainfo lacks ${needle}")
    endif()
endforeach()
message(STATUS "installed layout as expected")
