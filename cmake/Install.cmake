# What `cmake --install` and `cpack` put on a system: the program, its launcher
# entry, its icon in the hicolor theme and its AppStream metainfo.
include(GNUInstallDirs)

set(VORNIX_HOMEPAGE "https://vornix.example.com/")
set(VORNIX_RELEASE_DATE "2024-06-01")
set(VORNIX_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(VORNIX_DIST_BUILD_DIR ${CMAKE_BINARY_DIR}/dist)

# Installed under a plain ASCII command name: Debian's tools (dpkg-shlibdeps as
# cpack calls it) cannot handle the product name as a file name, and a user
# types it more easily.
set(VORNIX_COMMAND_NAME vornix)

configure_file(${VORNIX_DIST_DIR}/app.desktop.in ${VORNIX_DIST_BUILD_DIR}/${VORNIX_APP_ID}.desktop @ONLY)
configure_file(${VORNIX_DIST_DIR}/app.metainfo.xml.in ${VORNIX_DIST_BUILD_DIR}/${VORNIX_APP_ID}.metainfo.xml @ONLY)

install(PROGRAMS $<TARGET_FILE:vornix> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${VORNIX_COMMAND_NAME})
# install(PROGRAMS) is not stripped by `--strip` or cpack's CPACK_STRIP_FILES.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${VORNIX_COMMAND_NAME}\")
  endif()")
install(FILES ${VORNIX_DIST_BUILD_DIR}/${VORNIX_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORNIX_DIST_BUILD_DIR}/${VORNIX_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VORNIX_DIST_DIR}/${VORNIX_APP_ID}.Tasks.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces)
install(FILES ${VORNIX_DIST_DIR}/icons/${VORNIX_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
  install(FILES ${VORNIX_DIST_DIR}/icons/${size}/${VORNIX_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
