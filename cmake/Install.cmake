# What an install ships, and the Debian package made of it: the program, its
# manual page and changelog, its launcher entry, icons and software-centre
# description. Included from the top-level CMakeLists.txt, after the targets.

# The manual page and the changelog go out compressed, without a name or time
# stamp in the gzip header, so that two builds of the same source are equal.
set(KRIECHDERBY_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/kriechderby.6)
configure_file(data/kriechderby.6.in ${KRIECHDERBY_MANPAGE} @ONLY)
add_custom_command(OUTPUT kriechderby.6.gz
    COMMAND gzip -9n -c ${KRIECHDERBY_MANPAGE} > kriechderby.6.gz
    DEPENDS ${KRIECHDERBY_MANPAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
add_custom_command(OUTPUT changelog.gz
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/data/changelog > changelog.gz
    DEPENDS data/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(docs ALL DEPENDS kriechderby.6.gz changelog.gz)

# The installed game: the binary, its manual page, its launcher entry, the icon
# in the hicolor theme and the software-centre description.
# Debian keeps games in /usr/games and /usr/local/games, both on its default
# PATH, but ~/.local/games is on nobody's: so a system prefix gets games/ and
# any other (~/.local, /opt/...) keeps bin/. cmake --install --prefix sets the
# prefix only when installing, so the script decides then, and the destination
# names its variable escaped, to be read at that time.
install(CODE [[
    if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/*$")
        set(kriechderby_program_dir games)
    else()
        set(kriechderby_program_dir bin)
    endif()
]])
install(TARGETS kriechderby RUNTIME DESTINATION \${kriechderby_program_dir} BUNDLE DESTINATION .)
# A stripped install (the package) also drops the compilers' version notes,
# which strip alone keeps.
install(CODE "set(kriechderby_objcopy [[${CMAKE_OBJCOPY}]])")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND ${kriechderby_objcopy} --remove-section=.comment
                                "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${kriechderby_program_dir}/kriechderby"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
]])
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kriechderby.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/${KRIECHDERBY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${KRIECHDERBY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES assets/kriechderby.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KRIECHDERBY_APP_ID}.svg)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
foreach(size IN LISTS KRIECHDERBY_ICON_SIZES)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${KRIECHDERBY_APP_ID}.png)
endforeach()

# cpack -G DEB: a Debian package of the installed files. dpkg-shlibdeps works
# out the Qt libraries the binary needs; the fonts are not a library.
set(CPACK_PACKAGE_NAME kriechderby)
set(CPACK_PACKAGE_VENDOR "Kriechderby")
set(CPACK_PACKAGE_CONTACT "Kriechderby maintainers <kriechderby@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "snail race to bet on")
set(CPACK_PACKAGE_DESCRIPTION "Five snails crawl across a green track on random steps. Before each race\n\
the player stakes an amount and bets on the winner and on every snail's place.\n\
The game speaks German.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
include(CPack)
