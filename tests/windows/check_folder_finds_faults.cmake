# check_folder.cmake held to what it must find: copies of the installed
# folder, each with one fault, must each fail it with the fault named, and
# the untouched copy must pass, so that the faults are what fail it.
# Run with -DFOLDER=<the installed folder> -DSCRATCH=<a folder to use>
#          -DOBJDUMP=<MinGW objdump> -DWINDOWS_DLLS=<Wine's folder of Windows DLLs>
cmake_minimum_required(VERSION 3.25)
foreach(var FOLDER SCRATCH OBJDUMP WINDOWS_DLLS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

# Each case: a name, the fault made, and what the check must say of it.
set(cases untouched unlisted_plugin unnamed_dll missing_plugin missing_licence)
set(expect_untouched "")
# A plugin laid into the folder without a word in the list or in README.txt.
set(expect_unlisted_plugin
    "imageformats/qjpeg.dll is shipped, but the folder's list"
    "imageformats/qjpeg.dll is not named in licences/README.txt")
set(expect_unnamed_dll "libwinpthread-1.dll is not named in licences/README.txt")
set(expect_missing_plugin "platforms/qwindows.dll is missing")
set(expect_missing_licence "licences/winpthreads.txt is missing")

set(failures "")
foreach(case IN LISTS cases)
    set(copy "${SCRATCH}/${case}")
    file(REMOVE_RECURSE "${copy}")
    file(COPY "${FOLDER}/" DESTINATION "${copy}")
    if(case STREQUAL "unlisted_plugin")
        file(MAKE_DIRECTORY "${copy}/imageformats")
        file(COPY_FILE "${copy}/styles/qmodernwindowsstyle.dll" "${copy}/imageformats/qjpeg.dll")
    elseif(case STREQUAL "unnamed_dll")
        file(STRINGS "${copy}/licences/README.txt" lines)
        list(FILTER lines EXCLUDE REGEX "libwinpthread-1\\.dll")
        list(JOIN lines "\n" text)
        file(WRITE "${copy}/licences/README.txt" "${text}\n")
    elseif(case STREQUAL "missing_plugin")
        file(REMOVE "${copy}/platforms/qwindows.dll")
    elseif(case STREQUAL "missing_licence")
        file(REMOVE "${copy}/licences/winpthreads.txt")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${copy} -DOBJDUMP=${OBJDUMP} -DWINDOWS_DLLS=${WINDOWS_DLLS}
                            -P ${CMAKE_CURRENT_LIST_DIR}/check_folder.cmake
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(REMOVE_RECURSE "${copy}")
    if(case STREQUAL "untouched")
        if(NOT result EQUAL 0)
            string(APPEND failures "  the untouched copy fails:\n${output}\n")
        endif()
        continue()
    endif()
    if(result EQUAL 0)
        string(APPEND failures "  ${case}: the check passed\n")
    endif()
    foreach(expected IN LISTS expect_${case})
        string(FIND "${output}" "${expected}" at)
        if(at EQUAL -1)
            string(APPEND failures "  ${case}: the check did not say \"${expected}\", but:\n${output}\n")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "check_folder.cmake misses a fault:\n${failures}")
endif()
message(STATUS "check_folder.cmake passed the untouched folder and named each of the faults")
