# The tests of the Windows build run under Wine, through tests/windows/wine-run.sh,
# which cmake/windows/MinGW.cmake names as CTest's emulator. Included from
# tests/windows/CMakeLists.txt after the offscreen tests, for the Windows build
# only; with KRIECHDERBY_DESKTOP_TESTS, the game is played on a Wine desktop too.

# A test that hangs under Wine (one waiting for an answer to a message box no
# one can see) is ended at its timeout with TERM, not KILL: the wrapper then
# ends its own wineserver, and with it every Windows process the test
# started, before it goes.
# The other folders' offscreen tests get the same from their helper
# (tests/CMakeLists.txt).
get_directory_property(kriechderby_wine_tests TESTS)
set_tests_properties(${kriechderby_wine_tests} PROPERTIES ${KRIECHDERBY_OFFSCREEN_TEST_PROPERTIES})

# The harness itself: a Windows program that never ends, ended as CTest ends
# a test at its timeout, must leave nothing of its Wine behind.
add_test(NAME wine_run_ends_its_wine
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tst_wine_run_ends.sh ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(wine_run_ends_its_wine PROPERTIES LABELS offscreen TIMEOUT 120
                     TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 20)

# The same Qt Test programs on Qt's windows platform, drawn by Wine's X11
# driver inside Wine's own desktop, one window on an X server of their own
# with a window manager (wine-run.sh --display): Windows' own style, fonts
# as Windows' font database gives them (Wine's bitmap MS Sans Serif among
# them), Windows' message box, and activation and focus as Wine keeps them,
# with no window manager in between, as on Windows. Those whose
# checks depend on the screen also run at 150 % and 200 %. Labelled desktop,
# as they need a display, and windows_platform, by which scripts/windows.sh
# runs them after the offscreen ones, apart from the desktop test below.
find_program(KRIECHDERBY_XVFB Xvfb)
find_program(KRIECHDERBY_OPENBOX openbox)
find_program(KRIECHDERBY_XPROP xprop)
if(NOT KRIECHDERBY_XVFB OR NOT KRIECHDERBY_OPENBOX OR NOT KRIECHDERBY_XPROP)
    message(FATAL_ERROR "Xvfb, openbox or xprop is missing (Debian packages xvfb, openbox, x11-utils); "
                        "scripts/windows.sh installs them")
endif()
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 kriechderby_wine_run)
list(GET CMAKE_CROSSCOMPILING_EMULATOR 2 kriechderby_wine_dlls)
#   add_windows_platform_test(<test> <scale factor> <name> [<argument>...])
# Each holds an X server, Openbox, a wineserver, Wine's desktop and the
# program: CTest counts it as three processors, so that the group under
# --parallel leaves room for the round trips to the wineserver by which Wine
# activates a window. With a test on every processor, an activation asked
# for was now and then not granted within the five seconds Qt Test waits.
function(add_windows_platform_test test scale name)
    add_test(NAME ${name}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/on-display.sh 2560x2048 --
                     ${kriechderby_wine_run} --dlls ${kriechderby_wine_dlls}
                     --template ${CMAKE_BINARY_DIR}/wine-prefix-display --display -- $<TARGET_FILE:${test}> ${ARGN})
    set_tests_properties(${name} PROPERTIES LABELS "desktop;windows_platform"
        ENVIRONMENT "QT_QPA_PLATFORM=windows;QT_SCALE_FACTOR=${scale}" PROCESSORS 3
        TIMEOUT 180 TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 20)
endfunction()
# The test functions a Qt Test program's source declares, but those named:
# for a run that leaves them out and still runs every other one, also one
# added later.
function(qtest_functions_except source out)
    file(STRINGS ${source} declared REGEX "^    void [A-Za-z0-9_]+\\(\\);")
    set(functions)
    foreach(line IN LISTS declared)
        string(REGEX REPLACE "^    void ([A-Za-z0-9_]+)\\(\\);.*" "\\1" function "${line}")
        if(NOT function MATCHES "_data$|^(init|cleanup|initTestCase|cleanupTestCase)$" AND NOT function IN_LIST ARGN)
            list(APPEND functions ${function})
        endif()
    endforeach()
    set(${out} ${functions} PARENT_SCOPE)
endfunction()
# A function that fails on the windows platform under Wine for a reason of
# Wine's own runs apart, disabled, with the reason beside it; every other
# function of its program runs as before.
#   add_windows_platform_test_apart(<test> <source> <scale factor> <name> <function> <name of the run apart>)
function(add_windows_platform_test_apart test source scale name function apart)
    qtest_functions_except(${KRIECHDERBY_TESTS_DIR}/${source} functions ${function})
    add_windows_platform_test(${test} ${scale} ${name} ${functions})
    add_windows_platform_test(${test} ${scale} ${apart} ${function})
    set_tests_properties(${apart} PROPERTIES DISABLED TRUE)
endfunction()
foreach(test IN ITEMS tst_form1 tst_help tst_keyboard tst_errorbox tst_spinedit tst_radiogroup tst_accessibility
                      tst_commandline)
    add_windows_platform_test(${test} 1 ${test}_on_windows)
endforeach()
foreach(test IN ITEMS tst_form1 tst_help tst_keyboard tst_errorbox)
    add_windows_platform_test(${test} 1.5 ${test}_on_windows_at_150)
    add_windows_platform_test(${test} 2 ${test}_on_windows_at_200)
endforeach()
add_windows_platform_test(tst_spinedit 2 tst_spinedit_on_windows_at_200)
# At 150 % the stake field's arrows are Wine's, not the game's: with Wine's
# visual theme in force, as Windows has one by default, Windows' style leaves
# the spin buttons to the theme, which draws its own chevrons and takes no
# colour from the palette, the one way the game has to its arrows (see
# SpinEdit::arrowsInButtonText). Scaled by one and a half, the theme's up
# chevron comes out grey, at a contrast of 2.49 with its button on the light
# rows, in most runs; at 100 % and 200 % it is whole.
add_windows_platform_test_apart(tst_spinedit controls/tst_spinedit.cpp 1.5 tst_spinedit_on_windows_at_150
                                arrowsStandOutFromTheirButtons tst_spinedit_arrows_on_windows_at_150)

if(NOT KRIECHDERBY_DESKTOP_TESTS)
    return()
endif()

# The game's folder played under Wine as a player plays it: copied onto the
# drive C: of a Wine prefix of the test's own and started from there, on an
# X server of its own with Openbox, by real key presses. The folder is laid
# out afresh by the install rules that lay out the one a player gets.
kriechderby_require_program(PYTHON3 python3 PACKAGE python3 GROUP test)
kriechderby_require_program(XVFB Xvfb PACKAGE xvfb GROUP test)
kriechderby_require_program(OPENBOX openbox PACKAGE openbox GROUP test)
kriechderby_require_program(XDOTOOL xdotool PACKAGE xdotool GROUP test)
find_file(OPENBOX_CONFIG rc.xml PATHS /etc/xdg/openbox NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT OPENBOX_CONFIG)
    message(FATAL_ERROR "Openbox's configuration /etc/xdg/openbox/rc.xml is missing (Debian package openbox)")
endif()
foreach(tool IN ITEMS wine wineboot wineserver)
    string(TOUPPER ${tool} variable)
    find_program(${variable} ${tool})
    if(NOT ${variable})
        message(FATAL_ERROR "${tool} is missing (Debian packages wine and wine64); scripts/windows.sh installs them")
    endif()
endforeach()
# The test's own waits end before its timeout, which it is handed.
set(wine_desktop_timeout 400)
add_test(NAME wine_desktop
         COMMAND ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tst_wine_desktop.py --timeout ${wine_desktop_timeout}
                 --folder ${windows_folder} --work ${KRIECHDERBY_TESTS_BINARY_DIR}/wine-desktop
                 --xvfb ${XVFB} --openbox ${OPENBOX} --openbox-config ${OPENBOX_CONFIG} --xdotool ${XDOTOOL}
                 --wine ${WINE} --wineboot ${WINEBOOT} --wineserver ${WINESERVER})
# Each wait in the script has its own deadline; the timeout only guards
# against the unforeseen, and ends it with TERM, on which it still ends its
# Wine. Its Xvfb takes the first free display: one X session at a time.
set_tests_properties(wine_desktop PROPERTIES LABELS desktop FIXTURES_REQUIRED windows_folder
                     TIMEOUT ${wine_desktop_timeout} TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 30
                     RESOURCE_LOCK xvfb_run FAIL_REGULAR_EXPRESSION "Traceback|left behind"
                     ENVIRONMENT "PYTHONPATH=${KRIECHDERBY_TESTS_DIR};PYTHONDONTWRITEBYTECODE=1")

# The game as a Windows screen reader finds it through UI Automation, under
# Wine: a client of the test's own writes down the trees, the focus changes
# and the message line's name, and the test build of the game, which takes
# its races' seed from the environment, reads its notifications onto Wine's
# debug channel. The client is one program with its runtime built in, so
# that it runs from the build tree.
qt_add_executable(kriechderby_seeded WIN32 ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
target_link_libraries(kriechderby_seeded PRIVATE forms application)
target_compile_definitions(kriechderby_seeded PRIVATE KRIECHDERBY_SEED_FROM_ENVIRONMENT)
add_executable(uia_client uia_client.cpp)
set_target_properties(uia_client PROPERTIES AUTOMOC OFF)
target_compile_options(uia_client PRIVATE -municode)
target_link_options(uia_client PRIVATE -municode -static)
target_link_libraries(uia_client PRIVATE ole32 oleaut32 uuid)
set(wine_uia_timeout 600)
add_test(NAME wine_uia
         COMMAND ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tst_wine_uia.py --timeout ${wine_uia_timeout}
                 --folder ${windows_folder} --seeded-game $<TARGET_FILE:kriechderby_seeded>
                 --client $<TARGET_FILE:uia_client> --work ${KRIECHDERBY_TESTS_BINARY_DIR}/wine-uia
                 --xvfb ${XVFB} --openbox ${OPENBOX} --openbox-config ${OPENBOX_CONFIG} --xdotool ${XDOTOOL}
                 --wine ${WINE} --wineboot ${WINEBOOT} --wineserver ${WINESERVER})
set_tests_properties(wine_uia PROPERTIES LABELS desktop FIXTURES_REQUIRED windows_folder
                     TIMEOUT ${wine_uia_timeout} TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 30
                     RESOURCE_LOCK xvfb_run FAIL_REGULAR_EXPRESSION "Traceback|left behind"
                     ENVIRONMENT "PYTHONPATH=${KRIECHDERBY_TESTS_DIR};PYTHONDONTWRITEBYTECODE=1")

# The zip and the installer, used as a player uses them, under Wine on an X
# server of the test's own with a window manager: it looks for the game's
# window. They are made by the target windows_release, which make windows
# builds before the tests; the test fails when they are missing.
set(release_files_timeout 600)
add_test(NAME windows_release_files
         COMMAND ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tst_release_files.py --timeout ${release_files_timeout}
                 --zip ${KRIECHDERBY_WINDOWS_ZIP} --setup ${KRIECHDERBY_WINDOWS_SETUP} --version ${PROJECT_VERSION}
                 --work ${KRIECHDERBY_TESTS_BINARY_DIR}/release-files --xvfb ${XVFB} --openbox ${OPENBOX}
                 --xdotool ${XDOTOOL} --cmake ${CMAKE_COMMAND} --objdump ${CMAKE_OBJDUMP}
                 --hardening-check ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_hardening.cmake)
# Four fresh starts of Wine and two of the game; each wait has its own deadline.
set_tests_properties(windows_release_files PROPERTIES LABELS desktop RESOURCE_LOCK xvfb_run
                     TIMEOUT ${release_files_timeout} TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 30
                     ENVIRONMENT "PYTHONPATH=${KRIECHDERBY_TESTS_DIR};PYTHONDONTWRITEBYTECODE=1"
                     FAIL_REGULAR_EXPRESSION "Traceback")
