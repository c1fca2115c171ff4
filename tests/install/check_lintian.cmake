# Runs Debian's own checker on the package the debian_package test built and
# fails on any error or warning. Informational tags are shown, not judged.
# Run with -DLINTIAN=<lintian> -DOUT=<folder of the package>
foreach(var LINTIAN OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${OUT}, found ${count}")
endif()

# Test runs as root (containers, CI) are common; lintian only warns about
# that, and the warning says nothing about the package.
execute_process(COMMAND "${LINTIAN}" --allow-root --no-cfg --display-info --fail-on error,warning
                        --color never "${debs}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "lintian ${debs}:\n${output}")
if(NOT result EQUAL 0 OR output MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian finds errors or warnings in the package (exit ${result})")
endif()
