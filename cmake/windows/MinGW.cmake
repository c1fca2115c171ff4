# The game built for Windows x86_64 on Debian, with Debian's MinGW-w64 cross
# compiler (g++-mingw-w64-x86-64-posix) and a Qt built for MinGW from
# Debian's qt6-base source (scripts/windows.sh builds and keeps it):
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/windows/MinGW.cmake \
#         -DKRIECHDERBY_WINDOWS_QT=/path/to/that/qt
# Qt's own build uses this file too, then without KRIECHDERBY_WINDOWS_QT.
# moc, rcc, uic and every other program the build runs are the build
# machine's; CTest runs the Windows programs under Wine
# (tests/windows/wine-run.sh).

# The toolchain file is read again for each check the configuration
# compiles, and only these variables reach those checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KRIECHDERBY_WINDOWS_QT)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix flavour: std::thread and std::mutex need its winpthreads, which
# the win32 flavour of Debian's compiler lacks.
set(kriechderby_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kriechderby_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kriechderby_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kriechderby_mingw}-windres)
# CMake guesses binutils from the compiler's name, and the "-posix" at its
# end defeats the guess.
set(CMAKE_AR ${kriechderby_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${kriechderby_mingw}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${kriechderby_mingw}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${kriechderby_mingw}-objdump CACHE FILEPATH "")

# Libraries, headers and CMake packages only from the MinGW tree and the
# Windows Qt; programs only from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${kriechderby_mingw})
if(KRIECHDERBY_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KRIECHDERBY_WINDOWS_QT})
    list(APPEND CMAKE_PREFIX_PATH ${KRIECHDERBY_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, rcc and uic of the build machine's own Qt, of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)

# The tests run under Wine, each in a Wine prefix of its own cloned from one
# the build tree keeps. The folders named here hold the DLLs they load: Qt's,
# and the compiler's runtime (libstdc++, libgcc_s, winpthreads).
if(KRIECHDERBY_WINDOWS_QT)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                    OUTPUT_VARIABLE kriechderby_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                    OUTPUT_VARIABLE kriechderby_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
    cmake_path(GET kriechderby_libstdcxx PARENT_PATH kriechderby_gcc_dlls)
    cmake_path(GET kriechderby_winpthread PARENT_PATH kriechderby_pthread_dlls)
    cmake_path(NORMAL_PATH kriechderby_pthread_dlls)
    cmake_path(SET kriechderby_wine_run NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine-run.sh")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${kriechderby_wine_run}
        --dlls "${KRIECHDERBY_WINDOWS_QT}/bin:${kriechderby_gcc_dlls}:${kriechderby_pthread_dlls}"
        --template ${CMAKE_BINARY_DIR}/wine-prefix --)
endif()
