# `cpack -G DEB` in the build folder: a Debian package whose library
# dependencies dpkg-shlibdeps works out from the executable.
set(CPACK_PACKAGE_NAME vornix)
set(CPACK_PACKAGE_VENDOR "Vornix 工作室")
set(CPACK_PACKAGE_CONTACT "Vornix 工作室 <support@vornix.example.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reminders, timers and timed actions from the tray")
set(CPACK_PACKAGE_DESCRIPTION
  "Keeps a list of time tasks and checks each of them every second from the tray.\n\
A task that comes due plays a sound, opens files, programs and web addresses,\n\
can end the session or power the machine off after a confirmation, switches\n\
the monitor off, and shows a reminder.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${VORNIX_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the executable loads or starts at run time, which dpkg-shlibdeps cannot
# see: Qt's platform plugins (no window without them) and the opener of files
# and web addresses; the MIDI soundfont, Wayland plugin, Qt's Chinese texts and
# a CJK font make it better but are not needed to run.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "timgm6mb-soundfont, qt6-wayland, qt6-translations-l10n, fonts-noto-cjk")

# setcap (libcap2-bin) gives the wake-up helper its capability at install:
# a .deb cannot carry file capabilities itself.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libcap2-bin")
set(VORNIX_WAKE_HELPER_PATH ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/vornix/vornix-wake)
configure_file(${VORNIX_DIST_DIR}/debian/postinst.in ${VORNIX_DIST_BUILD_DIR}/debian/postinst @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VORNIX_DIST_BUILD_DIR}/debian/postinst)

set(CPACK_GENERATOR DEB)
include(CPack)
