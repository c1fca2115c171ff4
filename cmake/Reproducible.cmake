# Two builds of the same commit give the same files, wherever they are built
# and whoever builds them.

# The folders a build happens in would otherwise stand in the debug data, and
# through it in the build id that the stripped program keeps. A build tree
# inside the source tree is covered by the first mapping and reads ./build/…;
# one outside it gets a mapping of its own, which the compiler prefers, as it
# takes the last mapping that fits. A mapping among the given flags (Debian
# passes one) is left in charge.
if(NOT "${CMAKE_CXX_FLAGS} ${KRIECHDERBY_CPPFLAGS}" MATCHES "-f(file|debug|macro)-prefix-map")
    add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE build_inside_source)
    if(NOT build_inside_source)
        add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}=./build")
    endif()
endif()

# Folders that an install creates get their mode from the umask unless told;
# the package would then differ between two builders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A PE file's header carries the time it was linked, unless told otherwise.
if(WIN32 AND NOT "${CMAKE_EXE_LINKER_FLAGS}" MATCHES "insert-timestamp")
    add_link_options(LINKER:--no-insert-timestamp)
endif()
