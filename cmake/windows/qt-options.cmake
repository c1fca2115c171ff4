# What the Windows build's Qt is built with, from Debian's qt6-base source
# package: read by Qt's configuration as an initial cache
# (cmake -C cmake/windows/qt-options.cmake), and hashed by scripts/windows.sh
# into the name of the folder the built Qt is kept in, so that a change here
# builds a new Qt. Only what the game and its tests load: Core, Gui, Widgets
# and Test, the windows and offscreen platform plugins, the Windows styles.

set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(BUILD_SHARED_LIBS ON CACHE BOOL "")
set(QT_BUILD_EXAMPLES OFF CACHE BOOL "")
set(QT_BUILD_TESTS OFF CACHE BOOL "")
set(QT_BUILD_BENCHMARKS OFF CACHE BOOL "")
set(QT_QMAKE_TARGET_MKSPEC win32-g++ CACHE STRING "")

# The modules the game does not link.
foreach(module IN ITEMS concurrent dbus network printsupport sql xml)
    set(FEATURE_${module} OFF CACHE BOOL "")
endforeach()
# No OpenGL: the feature alone fails the configuration's OpenGL tests, so
# the input that selects an implementation says none as well.
set(FEATURE_opengl OFF CACHE BOOL "")
set(INPUT_opengl no CACHE STRING "")
set(FEATURE_vulkan OFF CACHE BOOL "")
# Debian's source leaves out the tablet library (its licence forbids
# changes), and tablet events need it on Windows.
set(FEATURE_tabletevent OFF CACHE BOOL "")
# The game's pictures are PNG, compiled in; no other image format plugin.
foreach(format IN ITEMS gif ico jpeg)
    set(FEATURE_${format} OFF CACHE BOOL "")
endforeach()
# Not turned off: direct2d. Without it the DirectWrite font loader that the
# windows platform plugin uses does not compile. The offscreen plugin draws
# text with Qt's own FreeType and HarfBuzz, which it builds from this source.

# Two builds of the same source give the same DLLs: no link time in their
# PE headers.
foreach(kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "-Wl,--no-insert-timestamp" CACHE STRING "")
endforeach()

# Qt's sources compiled in batches, each batch as one file: the headers they
# share are read once per batch instead of once per source, and the build
# takes about two fifths less processor time.
set(QT_UNITY_BUILD ON CACHE BOOL "")
