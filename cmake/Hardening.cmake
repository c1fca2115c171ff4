# The protections Debian builds the programs it ships with (dpkg-buildflags
# with hardening=+all), for every target of this tree.
#
# Flags from the environment stay in charge: CMake reads CXXFLAGS and LDFLAGS
# into CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS by itself, CPPFLAGS is taken
# here, and where any of them already says something about a protection (turns
# it on at another level, or off), nothing of ours is added for it.
# A browser's module is no ELF program, and its sandbox is the browser's:
# none of the flags apply there.
if(EMSCRIPTEN)
    option(KRIECHDERBY_HARDENING "Build with Debian's hardening flags" OFF)
else()
    option(KRIECHDERBY_HARDENING "Build with Debian's hardening flags" ON)
endif()

# CMake reads no CPPFLAGS; distributions pass the preprocessor's flags there.
# debhelper copies them into CXXFLAGS as well, so those already given are not
# given twice.
set(KRIECHDERBY_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
    "Preprocessor flags for every compile line (CPPFLAGS from the environment at the first configure)")
separate_arguments(kriechderby_cppflags UNIX_COMMAND "${KRIECHDERBY_CPPFLAGS}")
separate_arguments(kriechderby_cxxflags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
foreach(flag IN LISTS kriechderby_cppflags)
    if(NOT flag IN_LIST kriechderby_cxxflags)
        add_compile_options("${flag}")
    endif()
endforeach()

if(NOT KRIECHDERBY_HARDENING)
    return()
endif()

string(TOUPPER "${CMAKE_BUILD_TYPE}" kriechderby_config)
set(kriechderby_given_compile "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${kriechderby_config}} ${KRIECHDERBY_CPPFLAGS}")
set(kriechderby_given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${kriechderby_config}}")

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

# <flag> is added unless the given flags match <regex>; a flag the compiler
# refuses for the target processor is left out. Branch protection has one
# flag per processor, as dpkg-buildflags gives it: -fcf-protection on x86,
# -mbranch-protection=standard on arm64, and each compiler refuses the other.
function(kriechderby_harden regex flag)
    if(kriechderby_given_compile MATCHES "${regex}")
        return()
    endif()
    string(MAKE_C_IDENTIFIER "KRIECHDERBY_CXX_HAS${flag}" known)
    check_cxx_compiler_flag("${flag}" ${known})
    if(${known})
        add_compile_options("${flag}")
    endif()
endfunction()

kriechderby_harden("-f(no-)?stack-protector" -fstack-protector-strong)
kriechderby_harden("-f(no-)?stack-clash-protection" -fstack-clash-protection)
kriechderby_harden("-fcf-protection" -fcf-protection)
kriechderby_harden("-mbranch-protection" -mbranch-protection=standard)
if(NOT kriechderby_given_compile MATCHES "format-security")
    add_compile_options(-Wformat -Werror=format-security)
endif()
# glibc's checked functions need the optimiser; without it the C library
# warns on every file. So they come with the optimised configurations, or
# with an optimisation level that the given flags set.
if(NOT kriechderby_given_compile MATCHES "_FORTIFY_SOURCE")
    if(kriechderby_given_compile MATCHES "(^| )-O([1-9sgz]|fast)")
        add_compile_definitions(_FORTIFY_SOURCE=2)
    else()
        add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
endif()

# The loader's protections are the executable format's own. A PE program
# for Windows asks in its header to be placed anywhere in the whole 64-bit
# address space and for data pages that cannot run as code; MinGW's linker
# refuses the ELF options.
if(WIN32)
    foreach(flag IN ITEMS dynamicbase high-entropy-va nxcompat)
        if(NOT kriechderby_given_link MATCHES "--(disable-)?${flag}")
            add_link_options(LINKER:--${flag})
        endif()
    endforeach()
    return()
endif()

# Position-independent executables, so that the loader can place the program
# anywhere, and a relocation table made read-only once every symbol has been
# resolved at start-up.
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT kriechderby_given_link MATCHES "-z,? *(no)?relro")
    add_link_options(LINKER:-z,relro)
endif()
if(NOT kriechderby_given_link MATCHES "-z,? *(now|lazy)")
    add_link_options(LINKER:-z,now)
endif()
