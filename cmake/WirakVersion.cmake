# The version every program of the project prints: the project version, and the
# checkout's `git describe` when the source is a git checkout (a source tarball
# has none). Written into one generated header that the programs and the Qt
# frontend include as "wirak_version.h" through the wirak_version target.
set(WIRAK_GIT_DESCRIBE "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --always --dirty --tags
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE WIRAK_GIT_DESCRIBE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  # A commit or a checkout changes the description: configure again when HEAD
  # moves (its log grows with every move). Edits alone do not configure again,
  # so "-dirty" is as of the last configuration.
  foreach(file HEAD logs/HEAD)
    if(EXISTS ${CMAKE_SOURCE_DIR}/.git/${file})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/.git/${file})
    endif()
  endforeach()
endif()
if(WIRAK_GIT_DESCRIBE)
  set(WIRAK_VERSION_STRING "${PROJECT_VERSION} (${WIRAK_GIT_DESCRIBE})")
else()
  set(WIRAK_VERSION_STRING "${PROJECT_VERSION}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/wirak_version.h.in
               ${CMAKE_BINARY_DIR}/generated/wirak_version.h @ONLY)
add_library(wirak_version INTERFACE)
target_include_directories(wirak_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
