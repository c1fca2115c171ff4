# The game as a web page: the module Qt's wasm build links, with the page of
# our own around it (packaging/web/), laid out in site/ with each file also
# compressed by brotli and gzip beside it, and the zip a game portal takes.
# Included from the top-level CMakeLists.txt in place of cmake/Install.cmake
# when the compiler is emscripten; scripts/web.sh copies both out to
# build/web/.

# Embind's invokers otherwise are made with new Function(), which the page's
# Content Security Policy forbids, as it forbids eval.
target_link_options(kriechderby PRIVATE "SHELL:-s DYNAMIC_EXECUTION=0")

# The classic font the windows are measured for, which a browser does not
# offer Qt: the page downloads it, uses it for its own text and Qt's title
# bars, and hands it to the program (src/controls/browser.cpp).
set(KRIECHDERBY_WEB_FONT /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf CACHE FILEPATH
    "Liberation Sans Regular (Debian package fonts-liberation)")
if(NOT EXISTS ${KRIECHDERBY_WEB_FONT})
    message(FATAL_ERROR "${KRIECHDERBY_WEB_FONT} is missing (Debian package fonts-liberation)")
endif()

set(KRIECHDERBY_WEB_QT_SOURCE "" CACHE PATH
    "Folder with the Debian source package (.dsc and its tarballs) the browser build's Qt was built from")
file(GLOB qt_debian_tarball "${KRIECHDERBY_WEB_QT_SOURCE}/*.debian.tar.*")
list(LENGTH qt_debian_tarball tarball_count)
if(NOT tarball_count EQUAL 1)
    message(FATAL_ERROR "KRIECHDERBY_WEB_QT_SOURCE ('${KRIECHDERBY_WEB_QT_SOURCE}') must name a folder with the one "
                        "qt6-base source package the Qt was built from; scripts/web.sh downloads it")
endif()
find_program(PYTHON3 python3)
find_program(BROTLI brotli)
if(NOT PYTHON3 OR NOT BROTLI)
    message(FATAL_ERROR "python3 or brotli is missing (Debian packages python3, brotli); scripts/web.sh installs them")
endif()

set(KRIECHDERBY_WEB_SITE ${CMAKE_BINARY_DIR}/site)
set(KRIECHDERBY_WEB_ZIP ${CMAKE_BINARY_DIR}/kriechderby-${PROJECT_VERSION}-web.zip)
set(page_sources index.html.in page.js page.css site.py)
list(TRANSFORM page_sources PREPEND ${PROJECT_SOURCE_DIR}/packaging/web/)
add_custom_command(OUTPUT ${KRIECHDERBY_WEB_SITE}/index.html ${KRIECHDERBY_WEB_ZIP}
    COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/packaging/web/site.py
            --out ${KRIECHDERBY_WEB_SITE} --zip ${KRIECHDERBY_WEB_ZIP} --pages ${PROJECT_SOURCE_DIR}/packaging/web
            --module $<TARGET_FILE_DIR:kriechderby>/kriechderby.wasm
            --loader $<TARGET_FILE_DIR:kriechderby>/kriechderby.js
            --icon ${CMAKE_BINARY_DIR}/icons/64.png --font ${KRIECHDERBY_WEB_FONT}
            --game-licence ${PROJECT_SOURCE_DIR}/LICENSE --qt-debian-tarball ${qt_debian_tarball}
            --font-copyright /usr/share/doc/fonts-liberation/copyright
            --common-licenses /usr/share/common-licenses --brotli ${BROTLI}
    DEPENDS kriechderby icons ${page_sources}
    COMMENT "Laying out the game's web page and its zip"
    VERBATIM)
add_custom_target(web_page ALL DEPENDS ${KRIECHDERBY_WEB_SITE}/index.html ${KRIECHDERBY_WEB_ZIP})
