# A cross build on Debian for the Debian architecture KRIECHDERBY_DEBIAN_ARCH
# (arm64, i386, s390x, ...), with Debian's cross toolchain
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

# dpkg-architecture knows each architecture's GNU names; crossbuild-essential
# brings it.
function(kriechderby_debian_arch_query variable query)
    execute_process(COMMAND dpkg-architecture -a${KRIECHDERBY_DEBIAN_ARCH} -q${query}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(failed OR value STREQUAL "")
        message(FATAL_ERROR "dpkg-architecture knows no ${query} for ${KRIECHDERBY_DEBIAN_ARCH}")
    endif()
    set(${variable} "${value}" PARENT_SCOPE)
endfunction()
kriechderby_debian_arch_query(kriechderby_gnu_type DEB_HOST_GNU_TYPE)
kriechderby_debian_arch_query(kriechderby_gnu_cpu DEB_HOST_GNU_CPU)
kriechderby_debian_arch_query(kriechderby_multiarch DEB_HOST_MULTIARCH)
kriechderby_debian_arch_query(kriechderby_build_multiarch DEB_BUILD_MULTIARCH)
kriechderby_debian_arch_query(kriechderby_build_cpu DEB_BUILD_GNU_CPU)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${kriechderby_gnu_cpu})
set(CMAKE_C_COMPILER ${kriechderby_gnu_type}-gcc)
set(CMAKE_CXX_COMPILER ${kriechderby_gnu_type}-g++)
# Where find_package and find_library look: /usr/lib/<multiarch>, Debian's
# place for the foreign libraries and their CMake packages.
set(CMAKE_LIBRARY_ARCHITECTURE ${kriechderby_multiarch})

# moc, rcc and uic of the build machine's own Qt.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${kriechderby_build_multiarch}/cmake)

# An x86_64 kernel runs i386 programs itself; anything else goes through
# qemu-user (Debian package qemu-user), with the target's loader and
# libraries taken from / as multiarch installs them.
if(kriechderby_build_cpu STREQUAL "x86_64" AND kriechderby_gnu_cpu MATCHES "^i[3-6]86$")
    set(kriechderby_qemu "")
elseif(kriechderby_gnu_cpu MATCHES "^i[3-6]86$")
    set(kriechderby_qemu qemu-i386)
elseif(kriechderby_gnu_cpu STREQUAL "powerpc64le")
    set(kriechderby_qemu qemu-ppc64le)
elseif(kriechderby_gnu_cpu MATCHES "^arm")
    set(kriechderby_qemu qemu-arm)
else()
    set(kriechderby_qemu qemu-${kriechderby_gnu_cpu})
endif()
if(NOT kriechderby_qemu STREQUAL "" AND NOT kriechderby_gnu_cpu STREQUAL kriechderby_build_cpu)
    find_program(KRIECHDERBY_QEMU ${kriechderby_qemu})
    if(NOT KRIECHDERBY_QEMU)
        message(FATAL_ERROR "${kriechderby_qemu} is missing (Debian package qemu-user): "
                            "the tests of a ${KRIECHDERBY_DEBIAN_ARCH} build run through it")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KRIECHDERBY_QEMU} -L /)
endif()
