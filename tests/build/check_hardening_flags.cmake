# Configures the game alone in scratch folders, each time with other flags in
# the environment, and reads what a compile line of the rules and the
# program's link line carry: the hardening flags by default, and the
# distribution's own choices wherever it makes one.
# Run with -DSOURCE_DIR=<source tree> -DSCRATCH=<scratch folder> -DGENERATOR=<CMake generator>
#          -DPROCESSOR=<target processor> [-DTOOLCHAIN_OPTIONS=<-D options of a cross build>]
foreach(var SOURCE_DIR SCRATCH GENERATOR PROCESSOR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

set(failures "")
# The folders stand in flags that are matched as patterns.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")

# configure(<case> [ENV NAME=value...] [OPTIONS -D...]): sets compile_line and
# link_line in the caller.
macro(configure case)
    cmake_parse_arguments(arg "" "" "ENV;OPTIONS" ${ARGN})
    set(tree "${SCRATCH}/${case}")
    file(REMOVE_RECURSE "${tree}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=CXXFLAGS --unset=CPPFLAGS --unset=LDFLAGS ${arg_ENV}
                ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${tree}" -G "${GENERATOR}" -DBUILD_TESTING=OFF
                -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${TOOLCHAIN_OPTIONS} ${arg_OPTIONS}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${case}: configuring failed:\n${output}")
    endif()
    file(READ "${tree}/compile_commands.json" commands)
    string(JSON count LENGTH "${commands}")
    math(EXPR last "${count} - 1")
    set(compile_line "")
    foreach(i RANGE ${last})
        string(JSON file GET "${commands}" ${i} file)
        if(file MATCHES "src/rules/money\\.cpp$")
            string(JSON compile_line GET "${commands}" ${i} command)
        endif()
    endforeach()
    # Ninja leaves out a LINK_FLAGS line that would be empty.
    set(link_line "")
    set(program_found FALSE)
    if(EXISTS "${tree}/build.ninja")
        file(STRINGS "${tree}/build.ninja" ninja)
        foreach(line IN LISTS ninja)
            if(line MATCHES "^build kriechderby:")
                set(program_found TRUE)
            elseif(program_found AND line MATCHES "^  LINK_FLAGS = (.*)")
                set(link_line "${CMAKE_MATCH_1}")
                break()
            elseif(program_found AND line MATCHES "^build ")
                break()
            endif()
        endforeach()
    elseif(EXISTS "${tree}/CMakeFiles/kriechderby.dir/link.txt")
        file(READ "${tree}/CMakeFiles/kriechderby.dir/link.txt" link_line)
        set(program_found TRUE)
    endif()
    if(compile_line STREQUAL "" OR NOT program_found)
        message(FATAL_ERROR "${case}: no compile line of the rules or no link step of the program found")
    endif()
    set(compile_line " ${compile_line} ")
    set(link_line " ${link_line} ")
endmacro()

# expect(<case> <line variable> HAS|LACKS <flag> [<count>])
function(expect case line how flag)
    string(REGEX MATCHALL " ${flag} " found "${${line}}")
    list(LENGTH found times)
    if(how STREQUAL "HAS" AND times EQUAL 0)
        set(problem "lacks ${flag}")
    elseif(how STREQUAL "LACKS" AND times GREATER 0)
        set(problem "has ${flag}")
    elseif(how STREQUAL "ONCE" AND NOT times EQUAL 1)
        set(problem "has ${flag} ${times} times")
    else()
        return()
    endif()
    set(failures "${failures}\n${case}: the ${line} ${problem}:\n  ${${line}}" PARENT_SCOPE)
endfunction()

# Branch protection is each processor's own flag, as dpkg-buildflags gives
# it; the other processors' compilers refuse it, and so it must not come.
set(BranchProtections -fcf-protection -mbranch-protection=standard)
if(PROCESSOR MATCHES "^(x86_64|i[3-6]86)$")
    set(branch_protection -fcf-protection)
elseif(PROCESSOR STREQUAL "aarch64")
    set(branch_protection -mbranch-protection=standard)
else()
    set(branch_protection "")
endif()
set(Protections -fstack-protector-strong -fstack-clash-protection ${branch_protection} -Wformat
                -Werror=format-security -D_FORTIFY_SOURCE=2)

configure(defaults)
foreach(flag IN LISTS Protections)
    expect(defaults compile_line HAS "${flag}")
endforeach()
foreach(flag IN LISTS BranchProtections)
    if(NOT flag STREQUAL branch_protection)
        expect(defaults compile_line LACKS "${flag}")
    endif()
endforeach()
expect(defaults compile_line HAS "-ffile-prefix-map=${source_pattern}=\\.")
foreach(flag -Wl,-z,relro -Wl,-z,now -pie)
    expect(defaults link_line HAS "${flag}")
endforeach()

# A distribution that sets a protection its own way, or turns it off, keeps
# its choice, and what it leaves unsaid is still added.
configure(distribution_overrides
          ENV "CPPFLAGS=-D_FORTIFY_SOURCE=3" "CXXFLAGS=-O2 -fno-stack-clash-protection" "LDFLAGS=-Wl,-z,lazy")
expect(distribution_overrides compile_line HAS -D_FORTIFY_SOURCE=3)
expect(distribution_overrides compile_line LACKS -D_FORTIFY_SOURCE=2)
expect(distribution_overrides compile_line HAS -fno-stack-clash-protection)
expect(distribution_overrides compile_line LACKS -fstack-clash-protection)
expect(distribution_overrides compile_line HAS -fstack-protector-strong)
expect(distribution_overrides link_line HAS -Wl,-z,lazy)
expect(distribution_overrides link_line LACKS -Wl,-z,now)
expect(distribution_overrides link_line HAS -Wl,-z,relro)

# As debhelper configures: build type None, Debian's own flags, CPPFLAGS both
# in the environment and copied into CXXFLAGS. Nothing comes twice.
set(debian_cxxflags "-g -O2 -ffile-prefix-map=${SCRATCH}=. -fstack-protector-strong -Wformat -Werror=format-security -Wdate-time -D_FORTIFY_SOURCE=2")
configure(debhelper
          ENV "CPPFLAGS=-Wdate-time -D_FORTIFY_SOURCE=2" "CXXFLAGS=${debian_cxxflags}" "LDFLAGS=-Wl,-z,relro -Wl,-z,now"
          OPTIONS -DCMAKE_BUILD_TYPE=None)
foreach(flag -D_FORTIFY_SOURCE=2 -Wdate-time -fstack-protector-strong -Werror=format-security)
    expect(debhelper compile_line ONCE "${flag}")
endforeach()
expect(debhelper compile_line HAS -fstack-clash-protection)
expect(debhelper compile_line LACKS "-ffile-prefix-map=${source_pattern}=\\.")
expect(debhelper link_line ONCE -Wl,-z,now)

# Without the optimiser glibc's checked functions only bring a warning.
configure(debug OPTIONS -DCMAKE_BUILD_TYPE=Debug)
expect(debug compile_line LACKS "-D_FORTIFY_SOURCE=[0-9]")
expect(debug compile_line HAS -fstack-protector-strong)

configure(hardening_off OPTIONS -DKRIECHDERBY_HARDENING=OFF)
foreach(flag IN LISTS Protections)
    expect(hardening_off compile_line LACKS "${flag}")
endforeach()
expect(hardening_off link_line LACKS -Wl,-z,now)

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "hardening flags not as expected:${failures}")
endif()
message(STATUS "every case carries the flags it should")
