# Installs the build into a folder of its own and checks that every file a
# Debian desktop program needs is where the desktop looks for it.
# cmake -DBUILD=<build folder> -DPREFIX=<folder> -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected
  bin/wirak bin/wirak-sim
  share/applications/wirak.desktop
  share/icons/hicolor/scalable/apps/wirak.svg
  share/icons/hicolor/48x48/apps/wirak.png
  share/icons/hicolor/256x256/apps/wirak.png
  share/man/man1/wirak.1.gz share/man/man1/wirak-sim.1.gz
  share/metainfo/pl.wirak.wirak.metainfo.xml
  share/doc/wirak/copyright share/doc/wirak/changelog.gz)
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/wirak.desktop desktop)
foreach(key "Name[pl]=" "Comment[pl]=" "Comment=" "Categories=" "Exec=wirak" "Icon=wirak")
  string(FIND "${desktop}" "${key}" at)
  if(at LESS 0)
    message(FATAL_ERROR "wirak.desktop has no ${key}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed: ${expected}")
