# The game's web page played in real browsers, each on the page served on
# 127.0.0.1 (scripts/webserver.py): Chromium headless through
# chromium-driver, Firefox ESR through its own WebDriver BiDi, WebKitGTK's
# MiniBrowser through WebKitWebDriver on an X server of the test's own.
# Included from tests/CMakeLists.txt for the browser build only, in place
# of the Qt Test programs; scripts/web.sh runs them, label web, with no
# network but the loopback.

find_program(KRIECHDERBY_PYTHON3 python3 NO_CMAKE_FIND_ROOT_PATH)
find_program(KRIECHDERBY_CHROMIUM chromium NO_CMAKE_FIND_ROOT_PATH)
find_program(KRIECHDERBY_CHROMEDRIVER chromedriver NO_CMAKE_FIND_ROOT_PATH)
find_program(KRIECHDERBY_FIREFOX firefox-esr NO_CMAKE_FIND_ROOT_PATH)
find_program(KRIECHDERBY_WEBKITWEBDRIVER WebKitWebDriver NO_CMAKE_FIND_ROOT_PATH)
find_program(KRIECHDERBY_XVFB Xvfb NO_CMAKE_FIND_ROOT_PATH)
file(GLOB KRIECHDERBY_MINIBROWSER /usr/lib/*/webkit2gtk-4.1/MiniBrowser /usr/lib/*/webkitgtk-6.0/MiniBrowser)
list(GET KRIECHDERBY_MINIBROWSER 0 KRIECHDERBY_MINIBROWSER)
foreach(tool IN ITEMS PYTHON3 CHROMIUM CHROMEDRIVER FIREFOX WEBKITWEBDRIVER XVFB MINIBROWSER)
    if(NOT KRIECHDERBY_${tool})
        message(FATAL_ERROR "${tool} is missing for the browser tests (Debian packages python3, python3-selenium, "
                            "chromium, chromium-driver, firefox-esr, webkit2gtk-driver, xvfb); scripts/web.sh "
                            "installs them")
    endif()
endforeach()

set(web_test ${CMAKE_CURRENT_SOURCE_DIR}/web/tst_web.py --site ${CMAKE_BINARY_DIR}/site
    --chromium ${KRIECHDERBY_CHROMIUM} --chromedriver ${KRIECHDERBY_CHROMEDRIVER} --firefox ${KRIECHDERBY_FIREFOX}
    --webkitwebdriver ${KRIECHDERBY_WEBKITWEBDRIVER} --minibrowser ${KRIECHDERBY_MINIBROWSER}
    --xvfb ${KRIECHDERBY_XVFB})
# Each is handed its CTest timeout, which its own waits end before, and
# imports the desktop tests' harness (harness/browser.py) from this folder.
foreach(browser IN ITEMS chromium firefox webkit)
    add_test(NAME web_${browser}
             COMMAND ${KRIECHDERBY_PYTHON3} ${web_test} --browser ${browser} --timeout 600
                     --work ${CMAKE_CURRENT_BINARY_DIR}/web/${browser})
    set_tests_properties(web_${browser} PROPERTIES TIMEOUT 600)
endforeach()
# The figures, each printed beside its target: 40 races take minutes.
add_test(NAME web_figures
         COMMAND ${KRIECHDERBY_PYTHON3} ${web_test} --browser chromium --figures --timeout 900
                 --work ${CMAKE_CURRENT_BINARY_DIR}/web/figures)
set_tests_properties(web_figures PROPERTIES TIMEOUT 900)
set_tests_properties(web_chromium web_firefox web_webkit web_figures PROPERTIES LABELS web
                     TIMEOUT_SIGNAL_NAME SIGTERM TIMEOUT_SIGNAL_GRACE_PERIOD 30
                     FAIL_REGULAR_EXPRESSION "Traceback|left behind"
                     ENVIRONMENT "PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
