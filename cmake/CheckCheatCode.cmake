# Refuses anything but a three-digit access code. Included by the build, and
# run on its own (cmake -DKRIECHDERBY_CHEAT_CODE=… -P) by the tests.
if(NOT KRIECHDERBY_CHEAT_CODE MATCHES "^[1-9][0-9][0-9]$")
    message(FATAL_ERROR "KRIECHDERBY_CHEAT_CODE must be a three-digit whole number from 100 to 999, "
                        "not '${KRIECHDERBY_CHEAT_CODE}'")
endif()
