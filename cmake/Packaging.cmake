# ---------------------------------------------------------------------------
# Installation and the Debian package (kvq-t5-updater), built with
#     cpack -G DEB            (in the build directory)
# Only the program and its desktop integration are installed: tests, tools and
# benchmarks have no install rules.
#
# Layout below the prefix (/usr in the package):
#   lib/kvq-t5-updater/KVQUpdateProgram     the program
#   lib/kvq-t5-updater/KVQ-T5_UP.upd        the update file, placed by the user
#   bin/kvq-t5-updater                      symbolic link to the program
#   lib/udev/rules.d/70-kvq-t5.rules        access to the controller for the seat's user
#   share/applications/kvq-t5-updater.desktop
#   share/icons/hicolor/scalable/apps/kvq-t5-updater.svg
#
# The program reads the update file only beside its own executable, which it
# finds through /proc/self/exe: the link in bin/ resolves to the real program,
# so the file goes into lib/kvq-t5-updater/ however the program is started.
# ---------------------------------------------------------------------------

set(KVQ_PACKAGE_NAME kvq-t5-updater)
set(KVQ_PROGRAM_INSTALL_DIR "lib/${KVQ_PACKAGE_NAME}")
set(KVQ_PACKAGING_DIR "${CMAKE_CURRENT_SOURCE_DIR}/Packaging")

install(TARGETS KVQUpdateProgram RUNTIME DESTINATION "${KVQ_PROGRAM_INSTALL_DIR}")

# A relative link, so that it holds under any prefix and inside the package.
set(KVQ_LAUNCHER_LINK "${CMAKE_CURRENT_BINARY_DIR}/packaging/${KVQ_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packaging")
file(CREATE_LINK "../${KVQ_PROGRAM_INSTALL_DIR}/KVQUpdateProgram" "${KVQ_LAUNCHER_LINK}" SYMBOLIC)
install(FILES "${KVQ_LAUNCHER_LINK}" DESTINATION bin)

# udev reads lib/udev/rules.d only under /usr (or /): with another prefix the
# rule is installed but has no effect until copied to /etc/udev/rules.d.
install(FILES "${KVQ_PACKAGING_DIR}/udev/70-kvq-t5.rules" DESTINATION lib/udev/rules.d)
install(FILES "${KVQ_PACKAGING_DIR}/linux/${KVQ_PACKAGE_NAME}.desktop" DESTINATION share/applications)
install(FILES "${KVQ_PACKAGING_DIR}/linux/${KVQ_PACKAGE_NAME}.svg"
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${KVQ_PACKAGING_DIR}/debian/copyright" DESTINATION "share/doc/${KVQ_PACKAGE_NAME}")

# ---- CPack: one Debian package ---------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KVQ_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The KVQ-T5 Updater developers")
set(CPACK_PACKAGE_CONTACT "KVQ-T5 Updater team <kvq-t5-updater@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the KVQ-T5 DJ controller")

set(CPACK_DEBIAN_PACKAGE_NAME "${KVQ_PACKAGE_NAME}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# CPack takes the synopsis from the summary above; this is the long text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A single-window program that transfers a firmware update file to the
KVQ-T5 USB DJ controller started in its update mode. It validates the
update file, shows the controller's and the file's versions and the
progress of the transfer, in twelve languages.
.
Put the update file KVQ-T5_UP.upd into /usr/lib/kvq-t5-updater/ beside
the program. The package's udev rule lets the user at the machine's seat
open the controller without root.")

# Linked libraries come from dpkg-shlibdeps (dpkg-dev).  JUCE opens the X11
# libraries with dlopen at run time, where dpkg-shlibdeps cannot see them, and
# draws every language only with these fonts present.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, fonts-dejavu-core, fonts-liberation2, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${KVQ_PACKAGING_DIR}/debian/postinst;${KVQ_PACKAGING_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
