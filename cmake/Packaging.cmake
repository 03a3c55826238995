# ---------------------------------------------------------------------------
# What lies beside the program in the build tree, the installation, and the
# Debian package (kvq-t5-updater), built with
#     cpack -G DEB            (in the build directory, after the build)
# Only the program and what it needs are installed: tests, tools and
# benchmarks have no install rules.
#
# Layout below the prefix (/usr in the package):
#   lib/kvq-t5-updater/KVQUpdateProgram     the program
#   lib/kvq-t5-updater/kvq-t5-update        the command-line updater
#   lib/kvq-t5-updater/KVQ-T5_UP.upd        the update file: the package's own
#                                           with KVQ_UPDATE_FILE, else placed
#                                           there by the user
#   lib/kvq-t5-updater/70-kvq-t5.rules      the controller's udev rule, beside
#                                           the program where the user looks
#   bin/kvq-t5-updater                      symbolic link to the program
#   bin/kvq-t5-update                       symbolic link to the command-line updater
#   lib/udev/rules.d/70-kvq-t5.rules        the rule where udev reads it
#   share/applications/kvq-t5-updater.desktop
#   share/icons/hicolor/scalable/apps/kvq-t5-updater.svg
#   share/man/man1/kvq-t5-updater.1.gz
#   share/man/man1/kvq-t5-update.1.gz
#   share/bash-completion/completions/kvq-t5-update
#   share/metainfo/org.example.kvq_t5_updater.metainfo.xml
#                                           AppStream: links the package to
#                                           the controller (its USB modalias)
#   share/doc/kvq-t5-updater/{copyright,changelog.Debian.gz}
#   share/lintian/overrides/kvq-t5-updater
#
# The programs read the update file only beside their own executable, which
# they find through /proc/self/exe: the links in bin/ resolve to the real
# programs, so the file goes into lib/kvq-t5-updater/ however they are
# started.
# ---------------------------------------------------------------------------

include("${CMAKE_CURRENT_LIST_DIR}/ShippedUpdateFile.cmake")
set(KVQ_PROGRAM_INSTALL_DIR "lib/${KVQ_PACKAGE_NAME}")
set(KVQ_RULE "${KVQ_PACKAGING_DIR}/udev/70-kvq-t5.rules")
set(KVQ_APPSTREAM_ID org.example.kvq_t5_updater)

# ---- beside the program in the build tree -----------------------------------
# The rule, for a user of the build tree to install (see README).
configure_file("${KVQ_RULE}" "${KVQ_PROGRAM_DIR}/70-kvq-t5.rules" COPYONLY)

# The update file (cmake/ShippedUpdateFile.cmake) goes into the package too.
if(KVQ_UPDATE_FILE)
    install(FILES "${KVQ_SHIPPED_UPDATE_FILE}" DESTINATION "${KVQ_PROGRAM_INSTALL_DIR}")
endif()

# The manual page and the Debian changelog, compressed as Debian wants them;
# with an update file the changelog's latest version carries its version, as
# does the AppStream metadata's release.
set(KVQ_CHANGELOG "${KVQ_GENERATED_DIR}/changelog")
set(KVQ_METAINFO "${KVQ_GENERATED_DIR}/${KVQ_APPSTREAM_ID}.metainfo.xml")
set(KVQ_PACKAGE_DOCS "${KVQ_CHANGELOG}" "${KVQ_GENERATED_DIR}/changelog.Debian.gz"
                     "${KVQ_GENERATED_DIR}/${KVQ_PACKAGE_NAME}.1.gz" "${KVQ_GENERATED_DIR}/kvq-t5-update.1.gz"
                     "${KVQ_METAINFO}")
add_custom_command(
    OUTPUT ${KVQ_PACKAGE_DOCS}
    COMMAND "${CMAKE_COMMAND}" "-DPACKAGING_DIR=${KVQ_PACKAGING_DIR}" "-DOUTPUT_DIR=${KVQ_GENERATED_DIR}"
            "-DPACKAGE=${KVQ_PACKAGE_NAME}" "-DPROGRAM_VERSION=${PROJECT_VERSION}"
            "-DAPPSTREAM_ID=${KVQ_APPSTREAM_ID}" "-DFIRMWARE_VERSION_FILE=${KVQ_FIRMWARE_VERSION_FILE}"
            -P "${CMAKE_CURRENT_LIST_DIR}/PackageDocs.cmake"
    DEPENDS "${KVQ_PACKAGING_DIR}/debian/changelog" "${KVQ_PACKAGING_DIR}/man/${KVQ_PACKAGE_NAME}.1"
            "${KVQ_PACKAGING_DIR}/man/kvq-t5-update.1"
            "${KVQ_PACKAGING_DIR}/linux/${KVQ_APPSTREAM_ID}.metainfo.xml.in"
            "${CMAKE_CURRENT_LIST_DIR}/PackageDocs.cmake" ${KVQ_FIRMWARE_VERSION_FILE}
    COMMENT "Compressing the manual page and the changelog"
    VERBATIM)
add_custom_target(kvq_package_docs ALL DEPENDS ${KVQ_PACKAGE_DOCS})

# ---- installation ------------------------------------------------------------
install(TARGETS KVQUpdateProgram kvq-t5-update RUNTIME DESTINATION "${KVQ_PROGRAM_INSTALL_DIR}")
install(FILES "${KVQ_RULE}" DESTINATION "${KVQ_PROGRAM_INSTALL_DIR}")

# Relative links, so that they hold under any prefix and inside the package.
foreach(command_and_program IN ITEMS "${KVQ_PACKAGE_NAME}|KVQUpdateProgram" "kvq-t5-update|kvq-t5-update")
    string(REPLACE "|" ";" command_and_program "${command_and_program}")
    list(GET command_and_program 0 command)
    list(GET command_and_program 1 program)
    file(CREATE_LINK "../${KVQ_PROGRAM_INSTALL_DIR}/${program}" "${KVQ_GENERATED_DIR}/${command}" SYMBOLIC)
    install(FILES "${KVQ_GENERATED_DIR}/${command}" DESTINATION bin)
endforeach()

# udev reads lib/udev/rules.d only under /usr (or /): with another prefix the
# rule is installed but has no effect until copied to /etc/udev/rules.d.
install(FILES "${KVQ_RULE}" DESTINATION lib/udev/rules.d)
install(FILES "${KVQ_PACKAGING_DIR}/linux/${KVQ_PACKAGE_NAME}.desktop" DESTINATION share/applications)
install(FILES "${KVQ_PACKAGING_DIR}/linux/${KVQ_PACKAGE_NAME}.svg"
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${KVQ_GENERATED_DIR}/${KVQ_PACKAGE_NAME}.1.gz" "${KVQ_GENERATED_DIR}/kvq-t5-update.1.gz"
        DESTINATION share/man/man1)
install(FILES "${KVQ_PACKAGING_DIR}/linux/kvq-t5-update.bash-completion"
        DESTINATION share/bash-completion/completions RENAME kvq-t5-update)
install(FILES "${KVQ_METAINFO}" DESTINATION share/metainfo)
install(FILES "${KVQ_PACKAGING_DIR}/debian/copyright" "${KVQ_GENERATED_DIR}/changelog.Debian.gz"
        DESTINATION "share/doc/${KVQ_PACKAGE_NAME}")
install(FILES "${KVQ_PACKAGING_DIR}/debian/lintian-overrides" DESTINATION share/lintian/overrides
        RENAME "${KVQ_PACKAGE_NAME}")

# ---- CPack: one Debian package ---------------------------------------------
# The same files make the same package (scripts/release.sh): cpack dates
# everything by SOURCE_DATE_EPOCH, folders are 0755 whatever the umask, and
# the outer archive's members are normalised after cpack.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/NormalizeDeb.cmake")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KVQ_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The KVQ-T5 Updater developers")
set(CPACK_PACKAGE_CONTACT "KVQ-T5 Updater team <kvq-t5-updater@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the KVQ-T5 DJ controller")

set(CPACK_DEBIAN_PACKAGE_NAME "${KVQ_PACKAGE_NAME}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# CPack takes the synopsis from the summary above; this is the long text.
# With an update file, cmake/CPackProjectConfig.cmake replaces the second
# paragraph with the one after it and names the firmware's version.
set(KVQ_DESCRIPTION_START
"A single-window program that transfers a firmware update file to the
KVQ-T5 USB DJ controller started in its update mode. It validates the
update file, shows the controller's and the file's versions and the
progress of the transfer, in twelve languages.
.
The command kvq-t5-update does the same from a terminal or a script,
without a display, with output for programs in JSON.
.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${KVQ_DESCRIPTION_START}
Put the update file KVQ-T5_UP.upd into /usr/lib/kvq-t5-updater/ beside
the program. The package's udev rule lets the user at the machine's seat
open the controller without root.")
set(CPACK_KVQ_FIRMWARE_DESCRIPTION "${KVQ_DESCRIPTION_START}
This package carries the controller's firmware version @FIRMWARE@ beside the
program, in /usr/lib/kvq-t5-updater/KVQ-T5_UP.upd: start the program with
the controller in its update mode to install it. The package's udev rule
lets the user at the machine's seat open the controller without root.")

# The version (and revision) comes from the changelog's latest entry, read at
# packaging time by this file, together with the firmware's version.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake")
set(CPACK_KVQ_CHANGELOG "${KVQ_CHANGELOG}")
set(CPACK_KVQ_FIRMWARE_VERSION_FILE "${KVQ_FIRMWARE_VERSION_FILE}")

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
