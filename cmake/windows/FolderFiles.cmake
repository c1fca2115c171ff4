# The one list of what the game's Windows folder holds. Each file but the
# licence texts stands under the licence that covers it, a section of
# licences/README.txt:
#   cmake/windows/Folder.cmake         installs these files;
#   packaging/windows/licences.py      names each in README.txt under its section
#                                      and writes the licence texts below;
#   tests/windows/check_folder.cmake   fails on a file in the folder that is not
#                                      listed here or not named in README.txt.
# A top-level Qt6*.dll is a Qt module, a DLL in a subfolder is a Qt plugin
# from Qt's plugins folder, another top-level DLL is the compiler's runtime.
set(KRIECHDERBY_WINDOWS_SECTIONS game qt gcc winpthreads)
set(KRIECHDERBY_WINDOWS_FILES_game kriechderby.exe)
# The modules the game links, and the plugins Qt loads from the program's
# folder: the platform integration, and the native style ("windowsvista"),
# without which Qt falls back to the classic Windows look.
set(KRIECHDERBY_WINDOWS_FILES_qt Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
    platforms/qwindows.dll styles/qmodernwindowsstyle.dll)
# libstdc++, and libgcc_s for the unwinder.
set(KRIECHDERBY_WINDOWS_FILES_gcc libstdc++-6.dll libgcc_s_seh-1.dll)
# winpthreads, for std::thread.
set(KRIECHDERBY_WINDOWS_FILES_winpthreads libwinpthread-1.dll)

set(KRIECHDERBY_WINDOWS_LICENCE_FILES LICENSE.txt licences/README.txt licences/LGPL-3.txt licences/GPL-3.txt
    licences/qt6-base-copyright.txt licences/qt-build.txt licences/GCC-runtime-library-exception.txt
    licences/winpthreads.txt)

set(KRIECHDERBY_WINDOWS_FILES "")
foreach(section IN LISTS KRIECHDERBY_WINDOWS_SECTIONS)
    list(APPEND KRIECHDERBY_WINDOWS_FILES ${KRIECHDERBY_WINDOWS_FILES_${section}})
endforeach()
