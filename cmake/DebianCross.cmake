# A cross build on Debian for the Debian architecture KRIECHDERBY_DEBIAN_ARCH
# (i386, arm64 or s390x), with Debian's cross toolchain
# (crossbuild-essential-<arch>) and the foreign Qt packages (qt6-base-dev:<arch>):
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/DebianCross.cmake -DKRIECHDERBY_DEBIAN_ARCH=arm64
# Qt's build tools (moc, rcc, uic) and every other program the build runs
# come from the build machine; CTest runs the target's programs through
# qemu-user where the build machine cannot run them itself.

# The toolchain file is read again for each check the configuration
# compiles, and only these variables reach those checks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KRIECHDERBY_DEBIAN_ARCH)
if(NOT KRIECHDERBY_DEBIAN_ARCH MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "Set KRIECHDERBY_DEBIAN_ARCH to a Debian architecture, such as arm64")
endif()

# Each architecture's GNU names: its processor, the compiler's prefix, and
# the multiarch folder its libraries are installed in.
#                     Debian   processor  compiler prefix      multiarch
set(kriechderby_arches i386    i686       i686-linux-gnu       i386-linux-gnu
                       arm64   aarch64    aarch64-linux-gnu    aarch64-linux-gnu
                       s390x   s390x      s390x-linux-gnu      s390x-linux-gnu)
list(FIND kriechderby_arches ${KRIECHDERBY_DEBIAN_ARCH} kriechderby_at)
math(EXPR kriechderby_column "${kriechderby_at} % 4")
if(kriechderby_at LESS 0 OR NOT kriechderby_column EQUAL 0)
    message(FATAL_ERROR "No cross build for ${KRIECHDERBY_DEBIAN_ARCH}; known are i386, arm64 and s390x")
endif()
math(EXPR kriechderby_at "${kriechderby_at} + 1")
list(SUBLIST kriechderby_arches ${kriechderby_at} 3 kriechderby_names)
list(GET kriechderby_names 0 kriechderby_gnu_cpu)
list(GET kriechderby_names 1 kriechderby_gnu_type)
list(GET kriechderby_names 2 kriechderby_multiarch)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${kriechderby_gnu_cpu})
set(CMAKE_C_COMPILER ${kriechderby_gnu_type}-gcc)
set(CMAKE_CXX_COMPILER ${kriechderby_gnu_type}-g++)
# Where find_package and find_library look: /usr/lib/<multiarch>, Debian's
# place for the foreign libraries and their CMake packages.
set(CMAKE_LIBRARY_ARCHITECTURE ${kriechderby_multiarch})

# moc, rcc and uic of the build machine's own Qt.
set(QT_HOST_PATH /usr)
# The build machine is a 64-bit one, whose multiarch folder is named after its
# processor.
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)

# An x86_64 kernel runs i386 programs itself, unless it was built without
# 32-bit support (as some virtual machines' kernels are): then exec refuses
# them, and the target's own loader, tried here, says so. Anything the build
# machine cannot run goes through qemu-user (Debian package qemu-user), with
# the target's loader and libraries taken from / as multiarch installs them.
if(kriechderby_gnu_cpu STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    return()
endif()
if(kriechderby_gnu_cpu STREQUAL "i686" AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
    execute_process(COMMAND /lib/ld-linux.so.2 --version RESULT_VARIABLE kriechderby_runs_i386
                    OUTPUT_QUIET ERROR_QUIET)
    if(kriechderby_runs_i386 EQUAL 0)
        return()
    endif()
endif()
if(kriechderby_gnu_cpu STREQUAL "i686")
    set(kriechderby_qemu qemu-i386)
else()
    set(kriechderby_qemu qemu-${kriechderby_gnu_cpu})
endif()
find_program(KRIECHDERBY_QEMU ${kriechderby_qemu})
if(NOT KRIECHDERBY_QEMU)
    message(FATAL_ERROR "${kriechderby_qemu} is missing (Debian package qemu-user): "
                        "the tests of the ${KRIECHDERBY_DEBIAN_ARCH} build run through it")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KRIECHDERBY_QEMU} -L /)
