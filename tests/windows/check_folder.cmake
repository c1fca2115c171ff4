# The game's Windows folder, as an install lays it out:
# it holds what the folder's list names and nothing else, every program, DLL
# and plugin is named in the licences' README.txt, every DLL that the
# program, a shipped DLL or a plugin imports is beside the program or is part
# of Windows, nothing is shipped that no one loads but the licences, every
# licence is there, and everything is stripped. What is part
# of Windows is what Wine provides as Windows' own DLLs, and the API sets,
# which Windows resolves by name. No header carries the time it was made, so
# that two builds are the same.
# Run with -DFOLDER=<the installed folder> -DOBJDUMP=<MinGW objdump>
#          -DWINDOWS_DLLS=<Wine's folder of Windows DLLs>
cmake_minimum_required(VERSION 3.25)
foreach(var FOLDER OBJDUMP WINDOWS_DLLS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

# What the folder must hold, and nothing else: the folder's one list.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/windows/FolderFiles.cmake)
file(GLOB_RECURSE shipped RELATIVE "${FOLDER}" "${FOLDER}/*")
set(failures "")
foreach(file IN LISTS KRIECHDERBY_WINDOWS_FILES KRIECHDERBY_WINDOWS_LICENCE_FILES)
    if(NOT file IN_LIST shipped)
        string(APPEND failures "  ${file} is missing\n")
    endif()
endforeach()

# Every program, DLL and plugin is named in the licences' README.txt, under
# the licence that covers it.
set(readme "")
if(EXISTS "${FOLDER}/licences/README.txt")
    file(READ "${FOLDER}/licences/README.txt" readme)
endif()
set(beside "")
foreach(file IN LISTS shipped)
    if(NOT file IN_LIST KRIECHDERBY_WINDOWS_FILES AND NOT file IN_LIST KRIECHDERBY_WINDOWS_LICENCE_FILES)
        string(APPEND failures "  ${file} is shipped, but the folder's list (cmake/windows/FolderFiles.cmake) does not name it\n")
    endif()
    if(file MATCHES "\\.(exe|dll)$")
        string(FIND "${readme}" "${file}" named)
        if(named EQUAL -1)
            string(APPEND failures "  ${file} is not named in licences/README.txt\n")
        endif()
    endif()
    # The program and the plugins are what Windows and Qt load by themselves;
    # every other DLL must be loaded by one of them, directly or through another.
    if(file MATCHES "^[^/]+\\.dll$")
        string(TOLOWER "${file}" name)
        list(APPEND beside "${name}")
    endif()
endforeach()

set(loaded "")
foreach(file IN LISTS shipped)
    if(NOT file MATCHES "\\.(exe|dll)$")
        continue()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${OBJDUMP} -p -h "${FOLDER}/${file}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE headers ERROR_VARIABLE headers)
    if(NOT result EQUAL 0)
        string(APPEND failures "  ${file}: objdump failed: ${headers}\n")
        continue()
    endif()
    if(headers MATCHES "\\.debug_")
        string(APPEND failures "  ${file} is not stripped: it has debug sections\n")
    endif()
    # Two builds of one commit must give the same files.
    if(NOT headers MATCHES "\nTime/Date[ \t]+Thu Jan  1 00:00:00 1970\n")
        string(REGEX MATCH "Time/Date[^\n]*" stamp "${headers}")
        string(APPEND failures "  ${file} carries a time in its PE header: ${stamp}\n")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" import "${import}")
        string(STRIP "${import}" import)
        string(TOLOWER "${import}" import)
        if(import IN_LIST beside)
            list(APPEND loaded "${import}")
        elseif(import MATCHES "^(api|ext)-ms-win-")
            # an API set: Windows maps the name to its own DLL
        elseif(NOT EXISTS "${WINDOWS_DLLS}/${import}")
            string(APPEND failures "  ${file} imports ${import}, which is neither beside it nor part of Windows\n")
        endif()
    endforeach()
endforeach()
foreach(name IN LISTS beside)
    if(NOT name IN_LIST loaded)
        string(APPEND failures "  ${name} is shipped, but nothing loads it\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "The game's Windows folder is wrong:\n${failures}")
endif()
list(LENGTH shipped count)
message(STATUS "The folder's ${count} files are all loaded, stripped, without a time, and find every DLL they import")
