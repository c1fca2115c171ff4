# Runs Debian's hardening-check on the program inside the package that the
# debian_package test built and unpacked, and fails unless it finds the
# protections it can tell for certain: a position-independent executable,
# the stack protector, read-only relocations and immediate binding.
# Its other three lines are guesses from what the code happens to contain
# (checked functions, large stack frames, the CET property note), so they are
# shown, not judged.
# Run with -DHARDENING_CHECK=<hardening-check> -DOUT=<folder of the package>
foreach(var HARDENING_CHECK OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

set(program "${OUT}/root/usr/games/kriechderby")
if(NOT EXISTS "${program}")
    message(FATAL_ERROR "${program} is missing: the debian_package test unpacks it")
endif()
execute_process(COMMAND "${HARDENING_CHECK}" "${program}"
                OUTPUT_VARIABLE report ERROR_VARIABLE report)
message(STATUS "hardening-check, all lines:\n${report}")
set(unjudged --nofortify --nocfprotection)
# Debian 13's hardening-check also asks for branch protection, which only
# arm64 has (BTI and pointer authentication); elsewhere no build can show it.
execute_process(COMMAND "${HARDENING_CHECK}" --help OUTPUT_VARIABLE usage ERROR_VARIABLE usage)
cmake_host_system_information(RESULT processor QUERY OS_PLATFORM)
if(usage MATCHES "--nobranchprotection" AND NOT processor MATCHES "^(aarch64|arm64)$")
    list(APPEND unjudged --nobranchprotection)
endif()
execute_process(COMMAND "${HARDENING_CHECK}" ${unjudged} "${program}"
                RESULT_VARIABLE result OUTPUT_VARIABLE judged ERROR_VARIABLE judged)
foreach(line "Position Independent Executable: yes" "Stack protected: yes" "Read-only relocations: yes"
             "Immediate binding: yes")
    string(FIND "${judged}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "hardening-check does not find '${line}'")
    endif()
endforeach()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "hardening-check fails the package's program (exit ${result}):\n${judged}")
endif()
