# The Debian package, built by `cpack -G DEB` in a release build folder (scripts/package).
# Included from packaging/CMakeLists.txt.

# The package's name and one-line description belong to the application's identity.
file(STRINGS ${LUMRA_ROOT_DIR}/config/identity.cmake identity_lines ENCODING UTF-8
     REGEX "^set\\(LUMRA_PACKAGE_(NAME|DESCRIPTION) ")
foreach(line IN LISTS identity_lines)
  if(line MATCHES "^set\\((LUMRA_PACKAGE_[A-Z]+) \"([^\"]*)\"\\)$")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT LUMRA_PACKAGE_NAME OR NOT LUMRA_PACKAGE_DESCRIPTION)
  message(FATAL_ERROR "config/identity.cmake names no package name or description")
endif()

set(LUMRA_PACKAGE_MAINTAINER "lumrafm <desktop@lumrafm.org>")
set(LUMRA_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${LUMRA_PACKAGE_NAME})

# Debian wants the changelog and the manual page compressed, without a time stamp in the
# gzip header so that two builds of the same sources give the same package.
find_program(LUMRA_GZIP gzip REQUIRED)
set(packaged_docs ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(MAKE_DIRECTORY ${packaged_docs})
add_custom_command(
  OUTPUT ${packaged_docs}/changelog.gz ${packaged_docs}/lumra-fm.1.gz
  COMMAND ${LUMRA_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > changelog.gz
  COMMAND ${LUMRA_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/lumra-fm.1 > lumra-fm.1.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${CMAKE_CURRENT_SOURCE_DIR}/lumra-fm.1
  WORKING_DIRECTORY ${packaged_docs}
  VERBATIM)
add_custom_target(lumra_packaged_docs ALL DEPENDS ${packaged_docs}/changelog.gz
                                                  ${packaged_docs}/lumra-fm.1.gz)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright ${packaged_docs}/changelog.gz
        DESTINATION ${LUMRA_PACKAGE_DOCDIR} COMPONENT documentation)
install(FILES ${packaged_docs}/lumra-fm.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT documentation)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${LUMRA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR lumrafm)
set(CPACK_PACKAGE_CONTACT ${LUMRA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://lumrafm.org)
# Run-time libraries come from the binary itself; the stream's decoders and audio sink come
# with WebKitGTK's own dependencies on the GStreamer plug-ins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The station's notices start with emoji; the page's own faces have none. The song
# notifications are drawn by the desktop's notification service in the desktop's faces, which
# may have no Sinhala letters (the page brings its own, the service cannot use them): Noto's,
# the page's own face among them, as Debian's Sinhala desktop recommends, or the LKLUG face.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji, fonts-noto-core | fonts-lklug-sinhala")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${LUMRA_PACKAGE_DESCRIPTION}
Listen to Lumra FM, the online Buddhist radio station, from your desktop.
Press play to hear the live stream and see what is on air: the title,
artist, album and cover art of the current track and how many people are
listening.
.
The player also shows the recently played tracks, the station's programme
schedule and its notices, and draws an audio visualizer. A small mini
player can stay on top of other windows, a sleep timer stops the stream
when you are done, and the player can start at login and keep playing from
the notification area when its window is closed.
.
An internet connection is needed to listen.")

include(CPack)
