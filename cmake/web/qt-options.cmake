# What the browser build's Qt is built with, from Debian's qt6-base source
# package: read by Qt's configuration as an initial cache
# (cmake -C cmake/web/qt-options.cmake), and hashed by scripts/web.sh into
# the name of the folder the built Qt is kept in, so that a change here
# builds a new Qt. Static, as the wasm platform links everything into one
# module: Core, Gui, Widgets and Test, the wasm platform plugin.

set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
set(QT_BUILD_EXAMPLES OFF CACHE BOOL "")
set(QT_BUILD_TESTS OFF CACHE BOOL "")
set(QT_BUILD_BENCHMARKS OFF CACHE BOOL "")
set(QT_QMAKE_TARGET_MKSPEC wasm-emscripten CACHE STRING "")

# The modules the game does not link.
foreach(module IN ITEMS concurrent dbus network printsupport sql xml)
    set(FEATURE_${module} OFF CACHE BOOL "")
endforeach()
# OpenGL stays: the wasm platform plugin does not compile without it.
# A page runs on one thread: no pthreads, so the module needs no
# cross-origin isolation from the server that serves it.
set(FEATURE_thread OFF CACHE BOOL "")
# The game's pictures are PNG, compiled in; no other image format plugin.
foreach(format IN ITEMS gif ico jpeg)
    set(FEATURE_${format} OFF CACHE BOOL "")
endforeach()

# Qt's sources compiled in batches, each batch as one file, as for Windows.
set(QT_UNITY_BUILD ON CACHE BOOL "")
