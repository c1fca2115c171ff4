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

# The same Qt Test programs on Qt's windows platform, drawn by Wine's X11
# driver on an X server of their own with a window manager: Windows' own
# style, fonts as Windows' font database gives them (Wine's bitmap MS Sans
# Serif among them), Windows' message box, activation and focus. Those whose
# checks depend on the screen also run at 150 % and 200 %. Labelled desktop,
# as they need a display; scripts/windows.sh runs them after the offscreen
# ones.
find_program(KRIECHDERBY_XVFB Xvfb)
find_program(KRIECHDERBY_OPENBOX openbox)
find_program(KRIECHDERBY_XPROP xprop)
if(NOT KRIECHDERBY_XVFB OR NOT KRIECHDERBY_OPENBOX OR NOT KRIECHDERBY_XPROP)
    message(FATAL_ERROR "Xvfb, openbox or xprop is missing (Debian packages xvfb, openbox, x11-utils); "
                        "scripts/windows.sh installs them")
endif()
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 kriechderby_wine_run)
list(GET CMAKE_CROSSCOMPILING_EMULATOR 2 kriechderby_wine_dlls)
#   add_windows_platform_test(<test> <scale factor> <name>)
function(add_windows_platform_test test scale name)
    add_test(NAME ${name}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/on-display.sh 2560x2048 --
                     ${kriechderby_wine_run} --dlls ${kriechderby_wine_dlls}
                     --template ${CMAKE_BINARY_DIR}/wine-prefix-display --display -- $<TARGET_FILE:${test}>)
    set_tests_properties(${name} PROPERTIES LABELS desktop
        ENVIRONMENT "QT_QPA_PLATFORM=windows;QT_SCALE_FACTOR=${scale}"
        TIMEOUT 180 TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 20)
endfunction()
foreach(test IN ITEMS tst_form1 tst_help tst_keyboard tst_errorbox tst_spinedit tst_radiogroup tst_accessibility
                      tst_commandline)
    add_windows_platform_test(${test} 1 ${test}_on_windows)
endforeach()
foreach(test IN ITEMS tst_form1 tst_help tst_keyboard tst_errorbox tst_spinedit)
    add_windows_platform_test(${test} 1.5 ${test}_on_windows_at_150)
    add_windows_platform_test(${test} 2 ${test}_on_windows_at_200)
endforeach()
