# The Windows counterpart of the ELF hardening checks, read from each PE
# file's own headers as Windows' loader reads them: every .exe and .dll asks
# to be placed anywhere in the 64-bit address space (DYNAMIC_BASE with
# HIGH_ENTROPY_VA) and for data that cannot run as code (NX_COMPAT), and no
# section of it is both writable and executable. The game's own code calls
# the stack protector's check, which only code built with it does.
# Run with -DOBJDUMP=<MinGW objdump> and any of
#   -DFILES=<files or folders>              PE files, or folders to search for them
#   -DSTACK_PROTECTED=<unstripped program>  the program whose code must call it
# With -DEXPECT=<messages> it checks itself on a file made to fall short:
# it passes only when each message is among the failures.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED OBJDUMP)
    message(FATAL_ERROR "OBJDUMP is not set")
endif()

set(pe_files "")
foreach(place IN LISTS FILES)
    if(IS_DIRECTORY "${place}")
        file(GLOB_RECURSE found "${place}/*.exe" "${place}/*.dll")
        if(NOT found)
            message(FATAL_ERROR "${place} holds no .exe or .dll")
        endif()
        list(APPEND pe_files ${found})
    else()
        list(APPEND pe_files "${place}")
    endif()
endforeach()
if(NOT pe_files)
    message(FATAL_ERROR "No PE file to check: set BUILD_DIR or FILES")
endif()

set(failures "")
foreach(file IN LISTS pe_files)
    cmake_path(GET file FILENAME name)
    execute_process(COMMAND ${OBJDUMP} -p -h "${file}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE headers ERROR_VARIABLE headers)
    if(NOT result EQUAL 0)
        string(APPEND failures "  ${name}: objdump failed: ${headers}\n")
        continue()
    endif()
    set(lacks "")
    # objdump names each flag of DllCharacteristics on a line of its own.
    string(REGEX MATCH "\nDllCharacteristics[^\n]*((\n\t+[A-Z_]+)*)" characteristics "${headers}")
    foreach(flag IN ITEMS DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
        if(NOT characteristics MATCHES "\t${flag}(\n|$)")
            string(APPEND failures "  ${name} lacks ${flag}\n")
            list(APPEND lacks ${flag})
        endif()
    endforeach()
    # A section is writable when objdump does not call it READONLY, and
    # executable when it calls it CODE.
    string(REGEX MATCHALL "\n +[0-9]+ [^ \n]+ +[0-9a-f]+[^\n]*\n +[^\n]*" sections "${headers}")
    set(writable_code "")
    foreach(section IN LISTS sections)
        if(section MATCHES "CODE" AND NOT section MATCHES "READONLY")
            string(REGEX MATCH "\n +[0-9]+ ([^ \n]+)" _ "${section}")
            list(APPEND writable_code "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(NOT sections)
        string(APPEND failures "  ${name}: objdump listed no sections\n")
    elseif(writable_code)
        string(APPEND failures "  ${name} has a section both writable and executable: ${writable_code}\n")
    endif()
    list(LENGTH sections section_count)
    if(NOT lacks AND NOT writable_code AND section_count GREATER 0)
        message(STATUS "${name}: DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT; none of its ${section_count} sections is writable code")
    endif()
endforeach()

if(DEFINED STACK_PROTECTED)
    cmake_path(GET STACK_PROTECTED FILENAME name)
    execute_process(COMMAND ${OBJDUMP} -d "${STACK_PROTECTED}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE code ERROR_VARIABLE error)
    string(REGEX MATCHALL "call[^\n]*<__stack_chk_fail>" calls "${code}")
    list(LENGTH calls count)
    if(NOT result EQUAL 0)
        string(APPEND failures "  ${name}: objdump -d failed: ${error}\n")
    elseif(count EQUAL 0)
        string(APPEND failures "  ${name} has no call of the stack protector's __stack_chk_fail\n")
    else()
        message(STATUS "${name}: ${count} calls of the stack protector's check")
    endif()
endif()

if(DEFINED EXPECT)
    foreach(expected IN LISTS EXPECT)
        string(FIND "${failures}" "${expected}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "The check let a file through that ${expected}; what it found:\n${failures}")
        endif()
    endforeach()
    message(STATUS "The check found each shortfall of the file made to fall short:\n${failures}")
    return()
endif()
if(failures)
    message(FATAL_ERROR "Not every PE file is hardened:\n${failures}")
endif()
list(LENGTH pe_files count)
message(STATUS "All ${count} PE files are hardened")
