# The two files a Windows player downloads, beside the game's folder in the
# build tree:
#   kriechderby-<version>-windows-x64.zip   the folder, to unpack anywhere
#   kriechderby-<version>-setup.exe         an installer made with NSIS
# made by the target windows_release (not part of the default build: it lays
# out the folder, which needs the whole build first):
#   cmake --build build/windows --target windows_release
# packaging/windows/release.py packs both; packaging/windows/kriechderby.nsi
# is the installer. Two builds of one commit give the same bytes, with
# SOURCE_DATE_EPOCH set as make windows sets it.

find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
    message(FATAL_ERROR "makensis is missing (Debian package nsis); scripts/windows.sh installs it")
endif()

set(KRIECHDERBY_WINDOWS_FOLDER ${CMAKE_BINARY_DIR}/kriechderby)
set(KRIECHDERBY_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/kriechderby-${PROJECT_VERSION}-windows-x64.zip)
set(KRIECHDERBY_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/kriechderby-${PROJECT_VERSION}-setup.exe)
add_custom_target(windows_release
    # Laid out afresh, so that nothing of an earlier layout is packed.
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KRIECHDERBY_WINDOWS_FOLDER}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${KRIECHDERBY_WINDOWS_FOLDER}
    COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/packaging/windows/release.py
            --folder ${KRIECHDERBY_WINDOWS_FOLDER} --version ${PROJECT_VERSION}
            --zip ${KRIECHDERBY_WINDOWS_ZIP} --setup ${KRIECHDERBY_WINDOWS_SETUP}
            --nsi ${PROJECT_SOURCE_DIR}/packaging/windows/kriechderby.nsi --makensis ${MAKENSIS}
            --define ICON=${kriechderby_ico}
            --define LICENCE=${PROJECT_SOURCE_DIR}/LICENSE
            "--define" "PUBLISHER=${KRIECHDERBY_PUBLISHER}"
            "--define" "COPYRIGHT=${KRIECHDERBY_COPYRIGHT}"
            "--define" "DESCRIPTION=${KRIECHDERBY_DESCRIPTION}"
    BYPRODUCTS ${KRIECHDERBY_WINDOWS_ZIP} ${KRIECHDERBY_WINDOWS_SETUP}
    COMMENT "Making the zip and the installer of the game's Windows folder"
    VERBATIM)
add_dependencies(windows_release kriechderby windows_icon windows_licences)
