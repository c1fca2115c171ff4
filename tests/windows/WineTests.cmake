# The tests of the Windows build run under Wine, through tests/windows/wine-run.sh,
# which cmake/windows/MinGW.cmake names as CTest's emulator. Included from
# tests/CMakeLists.txt after the offscreen tests, for the Windows build only.

# A test that hangs under Wine (one waiting for an answer to a message box no
# one can see) is ended at its timeout with TERM, not KILL: the wrapper then
# ends its own wineserver, and with it every Windows process the test
# started, before it goes.
get_directory_property(kriechderby_wine_tests TESTS)
set_tests_properties(${kriechderby_wine_tests} PROPERTIES
    TIMEOUT 120 TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 20)

# The harness itself: a Windows program that never ends, ended as CTest ends
# a test at its timeout, must leave nothing of its Wine behind.
add_test(NAME wine_run_ends_its_wine
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/tst_wine_run_ends.sh ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(wine_run_ends_its_wine PROPERTIES LABELS offscreen TIMEOUT 120
                     TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 20)

# The zip and the installer, used as a player uses them, under Wine on an X
# server of the test's own with a window manager: it looks for the game's
# window. They are made by the target windows_release, which make windows
# builds before the tests; the test fails when they are missing.
foreach(tool IN ITEMS Xvfb openbox xdotool)
    string(TOUPPER "${tool}" variable)
    find_program(${variable} ${tool})
    if(NOT ${variable})
        message(FATAL_ERROR "${tool} is missing; scripts/windows.sh installs it")
    endif()
endforeach()
add_test(NAME windows_release_files
         COMMAND ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/windows/tst_release_files.py
                 --zip ${KRIECHDERBY_WINDOWS_ZIP} --setup ${KRIECHDERBY_WINDOWS_SETUP} --version ${PROJECT_VERSION}
                 --work ${CMAKE_CURRENT_BINARY_DIR}/release-files --xvfb ${XVFB} --openbox ${OPENBOX}
                 --xdotool ${XDOTOOL} --cmake ${CMAKE_COMMAND} --objdump ${CMAKE_OBJDUMP}
                 --hardening-check ${CMAKE_CURRENT_SOURCE_DIR}/windows/check_pe_hardening.cmake)
# Four fresh starts of Wine and two of the game; each wait has its own deadline.
set_tests_properties(windows_release_files PROPERTIES LABELS desktop TIMEOUT 600
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1 FAIL_REGULAR_EXPRESSION "Traceback")
