# Installs the build into empty prefixes and compares what arrived with the
# layout a desktop expects: a system prefix such as /usr or /usr/local (staged
# through DESTDIR, as a package build does) keeps the program in games/, on
# Debian's PATH, and a home prefix such as ~/.local in bin/. Run with
#   -DBUILD_DIR=<build tree> -DSCRATCH=<scratch folder> -DAPP_ID=<id> "-DICON_SIZES=16;32;..."
foreach(var BUILD_DIR SCRATCH APP_ID ICON_SIZES)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

# Checks the files below PREFIX after an install that put the program into
# PROGRAM_DIR.
function(check_layout PREFIX PROGRAM_DIR)
    set(expected
        ${PROGRAM_DIR}/kriechderby
        share/man/man6/kriechderby.6.gz
        share/applications/${APP_ID}.desktop
        share/metainfo/${APP_ID}.metainfo.xml
        share/icons/hicolor/scalable/apps/${APP_ID}.svg
        share/doc/kriechderby/copyright
        share/doc/kriechderby/changelog.gz)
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
        message(FATAL_ERROR "installed into ${PREFIX}:\n  ${got}\nexpected:\n  ${want}")
    endif()

    execute_process(COMMAND test -x "${PREFIX}/${PROGRAM_DIR}/kriechderby" RESULT_VARIABLE not_executable)
    file(READ "${PREFIX}/${PROGRAM_DIR}/kriechderby" magic LIMIT 4 HEX)
    if(not_executable OR NOT magic STREQUAL "7f454c46")
        message(FATAL_ERROR "${PREFIX}/${PROGRAM_DIR}/kriechderby is not an executable ELF file")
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
endfunction()

# Each row: the prefix, whether it is staged below DESTDIR, the program's folder.
foreach(row "/usr|staged|games" "/usr/local|staged|games" "/usr/|staged|games"
            "home/.local|direct|bin" "opt/kriechderby|direct|bin" "usr-like/usr|direct|bin")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 prefix)
    list(GET row 1 how)
    list(GET row 2 program_dir)
    if(how STREQUAL "staged")
        set(destdir "${SCRATCH}/staged")
        set(root "${destdir}${prefix}")
        set(env ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}")
    else()
        set(prefix "${SCRATCH}/${prefix}")
        set(root "${prefix}")
        set(destdir "")
        set(env "")
    endif()
    file(REMOVE_RECURSE "${SCRATCH}")
    execute_process(COMMAND ${env} ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                    RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install --prefix ${prefix} failed: ${result}")
    endif()
    # Nothing may land outside the prefix.
    file(GLOB_RECURSE everything RELATIVE "${SCRATCH}" "${SCRATCH}/*")
    file(RELATIVE_PATH inside "${SCRATCH}" "${root}")
    list(FILTER everything EXCLUDE REGEX "^${inside}/")
    if(everything)
        message(FATAL_ERROR "installing into ${prefix} wrote outside it: ${everything}")
    endif()
    check_layout("${root}" ${program_dir})
    message(STATUS "prefix ${prefix}: the program in ${program_dir}/, layout as expected")
endforeach()
