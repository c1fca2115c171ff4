# Builds the Debian package with CPack and checks its control data and files.
# Run with -DBUILD_DIR=<build tree> -DOUT=<scratch folder> -DAPP_ID=<id> -DCHEAT_CODE=<code>
foreach(var BUILD_DIR OUT APP_ID CHEAT_CODE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND cpack -G DEB -B "${OUT}" --config "${BUILD_DIR}/CPackConfig.cmake"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack failed (${result}), ${count} packages:\n${output}")
endif()

execute_process(COMMAND dpkg-deb -f "${debs}" Package Depends Section OUTPUT_VARIABLE control RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read ${debs}")
endif()
# The game runs on the Qt libraries that dpkg-shlibdeps found, and needs
# the fonts its window is laid out for.
foreach(needle "Package: kriechderby" "Section: games" "libqt6widgets6" "libqt6gui6" "libqt6core6" "fonts-liberation2")
    string(FIND "${control}" "${needle}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "control data lacks '${needle}':\n${control}")
    endif()
endforeach()

execute_process(COMMAND dpkg-deb -c "${debs}" OUTPUT_VARIABLE contents)
# Debian's games live in /usr/games, with their manual page in section 6.
foreach(path "./usr/games/kriechderby" "./usr/share/man/man6/kriechderby.6.gz"
             "./usr/share/doc/kriechderby/changelog.gz"
             "./usr/share/applications/${APP_ID}.desktop"
             "./usr/share/metainfo/${APP_ID}.metainfo.xml"
             "./usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg"
             "./usr/share/icons/hicolor/48x48/apps/${APP_ID}.png"
             "./usr/share/doc/kriechderby/copyright")
    string(FIND "${contents}" " ${path}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "package lacks ${path}:\n${contents}")
    endif()
endforeach()
string(FIND "${contents}" "/usr/bin/" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "package has files in /usr/bin:\n${contents}")
endif()

# Anyone may read the manual page; the cheat's code stays a secret.
file(MAKE_DIRECTORY "${OUT}/root")
execute_process(COMMAND dpkg-deb -x "${debs}" "${OUT}/root" RESULT_VARIABLE result)
execute_process(COMMAND gzip -dc "${OUT}/root/usr/share/man/man6/kriechderby.6.gz"
                OUTPUT_VARIABLE manpage RESULT_VARIABLE unzipped)
if(NOT result EQUAL 0 OR NOT unzipped EQUAL 0 OR NOT manpage MATCHES "^[.]TH KRIECHDERBY 6 ")
    message(FATAL_ERROR "the package's manual page cannot be read as kriechderby(6)")
endif()
string(FIND "${manpage}" "${CHEAT_CODE}" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the manual page gives away the cheat's code ${CHEAT_CODE}")
endif()
message(STATUS "package as expected: ${debs}")
