# ---------------------------------------------------------------------------
# The Windows program's resources, what lies beside it in the build tree, and
# what is shipped: an installer and a portable archive, built with the
# program (or alone: cmake --build <build> --target installer) into the
# build directory:
#   kvq-t5-updater-<version>-win64-setup.exe   the NSIS installer
#                                              (Packaging/windows/installer.nsi)
#   kvq-t5-updater-<version>-win64.zip         "KVQ-T5 Updater/": the program,
#                                              the command-line program
#                                              (kvq-t5-update.exe), its
#                                              update file if any,
#                                              README.txt, LICENSE.txt
# <version> is the program's (0.0.0.1), or with an update file
# (KVQ_UPDATE_FILE) the program's with the firmware's: 0.0.0.1+fw1.23, as the
# Debian package's.  packaging/windows-packages.txt names both files.
# ---------------------------------------------------------------------------

include("${CMAKE_CURRENT_LIST_DIR}/ShippedUpdateFile.cmake")
set(KVQ_PRODUCT_NAME "KVQ-T5 Updater")
# The Debian package's vendor (CPACK_PACKAGE_VENDOR, cmake/Packaging.cmake).
set(KVQ_VENDOR "The KVQ-T5 Updater developers")
set(KVQ_FILE_DESCRIPTION "KVQ-T5 firmware updater")
set(KVQ_COPYRIGHT "Copyright 2026 ${KVQ_VENDOR}. GNU General Public License version 3.")
set(KVQ_WINDOWS_ASSEMBLY_NAME org.example.kvq_t5_updater)
set(KVQ_WINDOWS_PACKAGING_DIR "${KVQ_PACKAGING_DIR}/windows")

# ---- the program's resources: icon, manifest, version -------------------------
# The icon is made from the Linux desktop entry's drawing, so that both show
# the same picture.
set(KVQ_WINDOWS_ICON "${KVQ_GENERATED_DIR}/KVQUpdateProgram.ico")
set(KVQ_ICON_SVG "${KVQ_PACKAGING_DIR}/linux/${KVQ_PACKAGE_NAME}.svg")
add_custom_command(
    OUTPUT "${KVQ_WINDOWS_ICON}"
    COMMAND bash "${KVQ_WINDOWS_PACKAGING_DIR}/make-icon.sh" "${KVQ_ICON_SVG}" "${KVQ_WINDOWS_ICON}"
    DEPENDS "${KVQ_ICON_SVG}" "${KVQ_WINDOWS_PACKAGING_DIR}/make-icon.sh"
    COMMENT "Making the program's icon"
    VERBATIM)
add_custom_target(kvq_windows_icon DEPENDS "${KVQ_WINDOWS_ICON}")

# The manifest goes in without its comments, which say why for the reader
# of the source only.
set(KVQ_WINDOWS_MANIFEST "${KVQ_GENERATED_DIR}/KVQUpdateProgram.manifest")
set(KVQ_MANIFEST_SOURCE "${KVQ_WINDOWS_PACKAGING_DIR}/KVQUpdateProgram.manifest.in")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KVQ_MANIFEST_SOURCE}")
file(READ "${KVQ_MANIFEST_SOURCE}" manifest)
string(REGEX REPLACE "[ \n]*<!--([^-]|-[^-])*-->" "" manifest "${manifest}")
string(CONFIGURE "${manifest}\n" manifest @ONLY)
file(CONFIGURE OUTPUT "${KVQ_WINDOWS_MANIFEST}" CONTENT "${manifest}")
string(REPLACE "." "," KVQ_VERSION_COMMAS "${PROJECT_VERSION}")

# Both programs carry the icon, the manifest and a version resource of their own.
function(kvq_windows_resources target description)
    set(KVQ_RC_NAME "${target}")
    set(KVQ_RC_DESCRIPTION "${description}")
    set(resources "${KVQ_GENERATED_DIR}/${target}.rc")
    configure_file("${KVQ_WINDOWS_PACKAGING_DIR}/KVQUpdateProgram.rc.in" "${resources}" @ONLY)
    target_sources(${target} PRIVATE "${resources}")
    set_source_files_properties("${resources}" TARGET_DIRECTORY ${target}
                                PROPERTIES OBJECT_DEPENDS "${KVQ_WINDOWS_ICON};${KVQ_WINDOWS_MANIFEST}")
    add_dependencies(${target} kvq_windows_icon)
endfunction()
kvq_windows_resources(KVQUpdateProgram "${KVQ_FILE_DESCRIPTION}")
kvq_windows_resources(kvq-t5-update "${KVQ_FILE_DESCRIPTION} (command line)")

# ---- installer and portable archive ---------------------------------------------
# The installer's welcome and finish pages show the program's icon.
set(KVQ_WELCOME_PICTURE "${KVQ_GENERATED_DIR}/installer-welcome.bmp")
add_custom_command(
    OUTPUT "${KVQ_WELCOME_PICTURE}"
    COMMAND bash "${KVQ_WINDOWS_PACKAGING_DIR}/make-welcome-picture.sh" "${KVQ_ICON_SVG}" "${KVQ_WELCOME_PICTURE}"
    DEPENDS "${KVQ_ICON_SVG}" "${KVQ_WINDOWS_PACKAGING_DIR}/make-welcome-picture.sh"
    COMMENT "Making the installer's welcome picture"
    VERBATIM)

find_program(KVQ_MAKENSIS makensis)
# A release signs the packages with this, once it has made them unsigned
# (scripts/release.sh).
set(KVQ_SIGN_COMMAND "" CACHE FILEPATH
    "Program that signs the Windows program it is given in place (empty: the packages are not signed)")
set(KVQ_WINDOWS_PACKAGES_LIST "${KVQ_GENERATED_DIR}/windows-packages.txt")
set(KVQ_INSTALLER_SOURCES "${KVQ_WINDOWS_PACKAGING_DIR}/installer.nsi"
    "${KVQ_WINDOWS_PACKAGING_DIR}/installer-texts.nsh" "${KVQ_WINDOWS_PACKAGING_DIR}/README.txt"
    "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" "${KVQ_WINDOWS_ICON}" "${KVQ_WELCOME_PICTURE}"
    "${CMAKE_CURRENT_LIST_DIR}/WindowsPackages.cmake")
add_custom_command(
    OUTPUT "${KVQ_WINDOWS_PACKAGES_LIST}"
    COMMAND "${CMAKE_COMMAND}"
            "-DPROGRAM=$<TARGET_FILE:KVQUpdateProgram>" "-DCOMMAND_LINE_PROGRAM=$<TARGET_FILE:kvq-t5-update>"
            "-DSTRIP=${CMAKE_STRIP}" "-DMAKENSIS=${KVQ_MAKENSIS}"
            "-DPACKAGING_DIR=${KVQ_WINDOWS_PACKAGING_DIR}" "-DLICENSE=${CMAKE_CURRENT_SOURCE_DIR}/LICENSE"
            "-DICON=${KVQ_WINDOWS_ICON}" "-DWELCOME_PICTURE=${KVQ_WELCOME_PICTURE}" "-DUPDATE_FILE=${KVQ_SHIPPED_UPDATE_FILE}"
            "-DFIRMWARE_VERSION_FILE=${KVQ_FIRMWARE_VERSION_FILE}" "-DPACKAGE=${KVQ_PACKAGE_NAME}"
            "-DPRODUCT_NAME=${KVQ_PRODUCT_NAME}" "-DPUBLISHER=${KVQ_VENDOR}" "-DPROGRAM_VERSION=${PROJECT_VERSION}"
            "-DOUTPUT_DIR=${CMAKE_BINARY_DIR}" "-DLIST=${KVQ_WINDOWS_PACKAGES_LIST}"
            "-DSIGN_COMMAND=${KVQ_SIGN_COMMAND}"
            -P "${CMAKE_CURRENT_LIST_DIR}/WindowsPackages.cmake"
    DEPENDS KVQUpdateProgram kvq-t5-update ${KVQ_INSTALLER_SOURCES} ${KVQ_SHIPPED_UPDATE_FILE} ${KVQ_FIRMWARE_VERSION_FILE}
    COMMENT "Making the installer and the portable archive"
    VERBATIM)
# Part of every build, as the Debian package's documents are: a few seconds
# after the program is linked, and then only when something of it changes.
add_custom_target(installer ALL DEPENDS "${KVQ_WINDOWS_PACKAGES_LIST}")
