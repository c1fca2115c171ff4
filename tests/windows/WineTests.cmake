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
