# The game's folder for Windows: kriechderby.exe with every DLL and plugin it
# loads beside it, so that a copy of the folder runs on a Windows machine with
# nothing installed. scripts/windows.sh lays it out with
#   cmake --install build/windows --prefix build/windows/kriechderby
# Included from the top-level CMakeLists.txt in place of cmake/Install.cmake,
# whose files (manual page, launcher entry, icon theme) a Windows desktop
# does not read.

install(TARGETS kriechderby RUNTIME DESTINATION .)

# Qt's libraries the game links, and the plugins Qt loads from the program's
# folder: the platform integration, and the native style ("windowsvista"),
# without which Qt falls back to the classic Windows look. A shared Qt makes
# no targets for its plugins unless asked; they sit beside their modules.
find_package(Qt6QWindowsIntegrationPlugin REQUIRED CONFIG PATHS ${Qt6Gui_DIR} NO_DEFAULT_PATH)
find_package(Qt6QModernWindowsStylePlugin REQUIRED CONFIG PATHS ${Qt6Widgets_DIR} NO_DEFAULT_PATH)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QModernWindowsStylePlugin> DESTINATION styles)

# The compiler's runtime, which the program and Qt's DLLs load: libstdc++,
# libgcc_s for the unwinder, and winpthreads for std::thread. The compiler
# knows where its own copies are.
foreach(runtime IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no ${runtime}, which the game's folder needs")
    endif()
    install(FILES ${runtime_path} DESTINATION .)
endforeach()

# Everything goes out stripped: the folder is what a player copies, and
# debug data would triple it. cmake --install --strip would strip the
# program alone, so MinGW's strip is run here on each file. Strip writes the
# PE header anew, with the time of day unless SOURCE_DATE_EPOCH names
# another; the linker wrote none, and none is kept.
install(CODE "set(kriechderby_strip [[${CMAKE_STRIP}]])")
install(CODE [[
    file(GLOB_RECURSE kriechderby_pe_files "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.exe"
                                           "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
    foreach(file IN LISTS kriechderby_pe_files)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${kriechderby_strip} --strip-all "${file}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
]])
