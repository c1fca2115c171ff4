# The game's folder for Windows: kriechderby.exe with every DLL and plugin it
# loads beside it, so that a copy of the folder runs on a Windows machine with
# nothing installed. scripts/windows.sh lays it out with
#   cmake --install build/windows --prefix build/windows/kriechderby
# Included from the top-level CMakeLists.txt in place of cmake/Install.cmake,
# whose files (manual page, launcher entry, icon theme) a Windows desktop
# does not read.

include(${CMAKE_CURRENT_LIST_DIR}/FolderFiles.cmake)

install(TARGETS kriechderby RUNTIME DESTINATION .)

# Qt's modules, its plugins from its plugins folder, and the compiler's
# runtime, which the program and Qt's DLLs load; the compiler knows where
# its own copies are.
foreach(file IN LISTS KRIECHDERBY_WINDOWS_FILES)
    get_filename_component(folder "${file}" DIRECTORY)
    if(file STREQUAL "kriechderby.exe")
        continue()
    elseif(file MATCHES "^Qt6([A-Za-z]+)\\.dll$")
        install(FILES $<TARGET_FILE:Qt6::${CMAKE_MATCH_1}> DESTINATION .)
    elseif(folder)
        set(plugin "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${file}")
        if(NOT EXISTS "${plugin}")
            message(FATAL_ERROR "The Qt beside the build has no plugin ${file} (${plugin})")
        endif()
        install(FILES "${plugin}" DESTINATION "${folder}")
    else()
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no ${file}, which the game's folder needs")
        endif()
        install(FILES ${runtime_path} DESTINATION .)
    endif()
endforeach()

# Everything goes out stripped: the folder is what a player copies, and
# debug data would triple it. cmake --install --strip would strip the
# program alone, so MinGW's strip is run here on each file. Strip writes the
# PE header anew, with the time of day unless SOURCE_DATE_EPOCH names
# another; the linker wrote none, and none is kept.
install(CODE "set(kriechderby_strip [[${CMAKE_STRIP}]])")
install(CODE [[
    file(GLOB_RECURSE kriechderby_pe_files "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.exe"
                                           "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
    foreach(file IN LISTS kriechderby_pe_files)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${kriechderby_strip} --strip-all "${file}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]])

# The licences of everything in the folder (packaging/windows/licences.py),
# each from the Debian package it comes from: the game's, Qt's with its
# source package's copyright and the options it was built with, GCC's runtime
# exception and winpthreads'. Qt's come from the very source package the Qt
# beside the build was made from, which scripts/windows.sh downloads; its
# files go out beside the zip and the installer, as the LGPL asks.
set(KRIECHDERBY_WINDOWS_QT_SOURCE "" CACHE PATH
    "Folder with the Debian source package (.dsc and its tarballs) the Windows Qt was built from")
file(GLOB qt_dsc "${KRIECHDERBY_WINDOWS_QT_SOURCE}/*.dsc")
file(GLOB qt_debian_tarball "${KRIECHDERBY_WINDOWS_QT_SOURCE}/*.debian.tar.*")
list(LENGTH qt_dsc dsc_count)
list(LENGTH qt_debian_tarball tarball_count)
if(NOT KRIECHDERBY_WINDOWS_QT_SOURCE OR NOT dsc_count EQUAL 1 OR NOT tarball_count EQUAL 1)
    message(FATAL_ERROR "KRIECHDERBY_WINDOWS_QT_SOURCE ('${KRIECHDERBY_WINDOWS_QT_SOURCE}') must name a folder with "
                        "the one qt6-base source package the Windows Qt was built from, as "
                        "'apt-get source --download-only qt6-base=<version>' leaves it (see "
                        "${KRIECHDERBY_WINDOWS_QT}/BUILT-BY-KRIECHDERBY.txt for the version); scripts/windows.sh does that")
endif()
find_program(PYTHON3 python3)
if(NOT PYTHON3)
    message(FATAL_ERROR "python3 is missing (Debian package python3); scripts/windows.sh installs it")
endif()
set(licence_dir ${CMAKE_CURRENT_BINARY_DIR}/licences)
set(qt_copyright ${CMAKE_CURRENT_BINARY_DIR}/qt-debian/debian/copyright)
add_custom_command(OUTPUT ${qt_copyright}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/qt-debian
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_CURRENT_BINARY_DIR}/qt-debian
            ${CMAKE_COMMAND} -E tar xf ${qt_debian_tarball} debian/copyright
    COMMAND ${CMAKE_COMMAND} -E touch ${qt_copyright}
    DEPENDS ${qt_debian_tarball}
    COMMENT "Taking Qt's copyright from its Debian source package"
    VERBATIM)
list(TRANSFORM KRIECHDERBY_WINDOWS_LICENCE_FILES PREPEND ${licence_dir}/ OUTPUT_VARIABLE licence_outputs)
# What README.txt names under each licence, and the texts to write: the list's.
set(licence_sections "")
foreach(section IN LISTS KRIECHDERBY_WINDOWS_SECTIONS)
    string(JOIN "," files ${KRIECHDERBY_WINDOWS_FILES_${section}})
    list(APPEND licence_sections --files "${section}=${files}")
endforeach()
string(JOIN "," licence_texts ${KRIECHDERBY_WINDOWS_LICENCE_FILES})
set(licence_inputs
    --game-licence ${PROJECT_SOURCE_DIR}/LICENSE
    --common-licenses /usr/share/common-licenses
    --qt-dsc ${qt_dsc} --qt-copyright ${qt_copyright}
    --qt-options ${PROJECT_SOURCE_DIR}/cmake/windows/qt-options.cmake
    --qt-built-by ${KRIECHDERBY_WINDOWS_QT}/BUILT-BY-KRIECHDERBY.txt
    # The Debian packages that ship the runtime DLLs copied above.
    --gcc-copyright /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
    --mingw-copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
set(licence_depends ${licence_inputs})
list(FILTER licence_depends EXCLUDE REGEX "^--|common-licenses$")
add_custom_command(OUTPUT ${licence_outputs}
    COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/packaging/windows/licences.py --out ${licence_dir}
            --version ${PROJECT_VERSION} ${licence_inputs} ${licence_sections} --texts ${licence_texts}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/licences.py ${CMAKE_CURRENT_LIST_DIR}/FolderFiles.cmake
            ${licence_depends}
            /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3
    COMMENT "Gathering the licences of the game's Windows folder"
    VERBATIM)
add_custom_target(windows_licences ALL DEPENDS ${licence_outputs})
install(FILES ${licence_dir}/LICENSE.txt DESTINATION .)
install(DIRECTORY ${licence_dir}/licences DESTINATION .)
