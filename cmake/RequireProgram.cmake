# A tool the build or the tests need stops the configuration when it is
# missing: the tests that use it would otherwise drop out of the suite
# unnoticed. The message names the Debian package and the command that
# installs it.
#   kriechderby_require_program(<variable> <program> PACKAGE <package> GROUP <install-deps.sh group>)
function(kriechderby_require_program variable program)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PACKAGE;GROUP" "")
    find_program(${variable} ${program})
    if(NOT ${variable})
        message(FATAL_ERROR "${program} is missing (Debian package ${arg_PACKAGE}).\n"
                            "Install it with: scripts/install-deps.sh ${arg_GROUP}")
    endif()
endfunction()
