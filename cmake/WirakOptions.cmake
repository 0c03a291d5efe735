# Compiler warnings and sanitizer flags shared by every target of the project.

if(WIRAK_FUZZ)
  # Everything instrumented for coverage; the fuzz targets add the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(WIRAK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(WIRAK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT WIRAK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "WIRAK_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Warnings for the project's own targets (not for generated Qt code).
function(wirak_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(WIRAK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
