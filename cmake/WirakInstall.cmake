# What `cmake --install` puts where a Debian desktop program has it, and the
# .deb that CPack builds from it (scripts/package).
include(GNUInstallDirs)

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})

if(TARGET wirak)
  install(TARGETS wirak RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS wirak-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${packaging}/wirak.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/wirak.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${packaging}/pl.wirak.wirak.metainfo.xml.in ${generated}/pl.wirak.wirak.metainfo.xml @ONLY)
install(FILES ${generated}/pl.wirak.wirak.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon drawn at the sizes the desktop asks for, when rsvg-convert is there
# (scripts/setup installs it); without it the scalable icon serves alone.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icons)
  foreach(size 16 24 32 48 64 128 256)
    set(png ${generated}/icons/${size}x${size}/wirak.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${packaging}/wirak.svg
      DEPENDS ${packaging}/wirak.svg VERBATIM)
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(wirak_icons ALL DEPENDS ${icons})
else()
  message(STATUS "rsvg-convert not found: the icon is installed as SVG only")
endif()

# Manual pages and the Debian changelog, compressed as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(page wirak.1 wirak-sim.1)
  configure_file(${packaging}/${page}.in ${generated}/${page} @ONLY)
  list(APPEND compressed ${page})
  install(FILES ${generated}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
list(APPEND compressed changelog)
set(compressed_outputs)
foreach(file ${compressed})
  add_custom_command(OUTPUT ${generated}/${file}.gz
    COMMAND ${GZIP} -9nf -k ${generated}/${file}
    DEPENDS ${generated}/${file} VERBATIM)
  list(APPEND compressed_outputs ${generated}/${file}.gz)
endforeach()
add_custom_target(wirak_compressed_docs ALL DEPENDS ${compressed_outputs})
install(FILES ${generated}/changelog.gz ${packaging}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The translations, where the English build puts its catalogues:
# <build>/locale/<lang>/LC_MESSAGES/wirak.mo; none built, none installed.
install(DIRECTORY ${CMAKE_BINARY_DIR}/locale/ DESTINATION ${CMAKE_INSTALL_LOCALEDIR} OPTIONAL
        FILES_MATCHING PATTERN "wirak.mo")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wirak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Wirak developers <wirak@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service program of the Wirak pole-mounted protection units")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads, sets up and updates the Wirak protection units over a serial line:\n"
    "a radio modem or an RS485 bus, a USB converter or a network serial port\n"
    "(RFC 2217). Includes wirak-sim, simulated units behind a pseudo-terminal.\n"
    ".\n"
    "The serial devices belong to the dialout group: an operator must be a\n"
    "member of it (adduser USER dialout, then log in again) to open them.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the Debian packages of the libraries the programs link
# (Qt 6, QCustomPlot, zlib, the C++ run-time).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package installs under /usr whatever prefix the build folder was configured
# with (the program finds its catalogues beside itself, so no path is compiled in).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
