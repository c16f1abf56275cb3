# What `cmake --install` and `cpack` put on a system: the program, its launcher
# entry, its icon in the hicolor theme, its AppStream metainfo, its manual
# page and Debian's copyright and changelog.
include(GNUInstallDirs)

set(VORNIX_HOMEPAGE "https://vornix.example.com/")
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseDate.cmake)
set(VORNIX_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(VORNIX_DIST_BUILD_DIR ${CMAKE_BINARY_DIR}/dist)

# Installed under a plain ASCII command name: Debian's tools (dpkg-shlibdeps as
# cpack calls it) cannot handle the product name as a file name, and a user
# types it more easily.
set(VORNIX_COMMAND_NAME vornix)

configure_file(${VORNIX_DIST_DIR}/app.desktop.in ${VORNIX_DIST_BUILD_DIR}/${VORNIX_APP_ID}.desktop @ONLY)
configure_file(${VORNIX_DIST_DIR}/app.metainfo.xml.in ${VORNIX_DIST_BUILD_DIR}/${VORNIX_APP_ID}.metainfo.xml @ONLY)

install(PROGRAMS $<TARGET_FILE:vornix> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${VORNIX_COMMAND_NAME})
# The wake-up helper lives outside the PATH; the package gives it
# CAP_WAKE_ALARM in its postinst (see README).
install(PROGRAMS $<TARGET_FILE:vornix-wake> DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vornix)
# install(PROGRAMS) is not stripped by `--strip` or cpack's CPACK_STRIP_FILES;
# stripped as Debian strips (the compiler's .comment and .note go too).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file IN ITEMS ${CMAKE_INSTALL_BINDIR}/${VORNIX_COMMAND_NAME} ${CMAKE_INSTALL_LIBEXECDIR}/vornix/vornix-wake)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\" RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"strip \${file}: \${stripped}\")
      endif()
    endforeach()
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

# Debian's documents: the copyright in the machine-readable form and the
# changelog, compressed as Debian compresses it (no name, no time stamp).
find_program(VORNIX_GZIP gzip)
find_program(VORNIX_HELP2MAN help2man)
configure_file(${VORNIX_DIST_DIR}/changelog.in ${VORNIX_DIST_BUILD_DIR}/changelog @ONLY)
set(VORNIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${VORNIX_COMMAND_NAME})
install(FILES ${VORNIX_DIST_DIR}/copyright DESTINATION ${VORNIX_DOC_DIR})
if(VORNIX_GZIP)
  execute_process(COMMAND ${VORNIX_GZIP} -9n -c ${VORNIX_DIST_BUILD_DIR}/changelog
    OUTPUT_FILE ${VORNIX_DIST_BUILD_DIR}/changelog.gz)
  install(FILES ${VORNIX_DIST_BUILD_DIR}/changelog.gz DESTINATION ${VORNIX_DOC_DIR})
endif()

# The manual page is the program's own --help, made after every link through
# a link named as installed, so it names the command the user types. Not in
# sanitized builds: a leak report at exit would fail the link step.
if(VORNIX_HELP2MAN AND VORNIX_GZIP AND NOT VORNIX_SANITIZE AND NOT VORNIX_FUZZ)
  add_custom_command(TARGET vornix POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VORNIX_DIST_BUILD_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:vornix> ${VORNIX_DIST_BUILD_DIR}/man/${VORNIX_COMMAND_NAME}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
      SOURCE_DATE_EPOCH=${VORNIX_RELEASE_EPOCH}
      ${VORNIX_HELP2MAN} --no-info --section=1 --locale=C.UTF-8
      --version-string=${PROJECT_VERSION} --include=${VORNIX_DIST_DIR}/man.h2m
      --output=${VORNIX_DIST_BUILD_DIR}/man/${VORNIX_COMMAND_NAME}.1
      ${VORNIX_DIST_BUILD_DIR}/man/${VORNIX_COMMAND_NAME}
    COMMAND ${CMAKE_COMMAND} -DMAN_PAGE=${VORNIX_DIST_BUILD_DIR}/man/${VORNIX_COMMAND_NAME}.1
      -P ${CMAKE_CURRENT_LIST_DIR}/ManHeadings.cmake
    COMMAND ${VORNIX_GZIP} -9n -f ${VORNIX_DIST_BUILD_DIR}/man/${VORNIX_COMMAND_NAME}.1
    VERBATIM)
  install(FILES ${VORNIX_DIST_BUILD_DIR}/man/${VORNIX_COMMAND_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "No manual page: help2man or gzip missing, or a sanitized build")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
