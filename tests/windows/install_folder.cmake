# Lays out the game's folder as a player gets it, from nothing, so that no
# file of an earlier build is taken for one the install ships.
# Run with -DBUILD_DIR=<Windows build tree> -DFOLDER=<folder>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${FOLDER}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${FOLDER}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Installing the folder failed:\n${output}")
endif()
