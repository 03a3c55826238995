# ---------------------------------------------------------------------------
# What every platform's packaging shares: the names and folders of what is
# shipped, and the update file beside the program.
#
# With KVQ_UPDATE_FILE, the file is checked by the program's own validation
# (the tool updfile_check, built for the target; on Windows it runs under
# Wine, the build's cross-compiling emulator), so that the very code the
# shipped program runs decides: a file the program would refuse stops the
# build with the reason.  Its version (KVQ_FIRMWARE_VERSION_FILE) goes into
# the packages' versions and names; the file itself
# (KVQ_SHIPPED_UPDATE_FILE) lies beside the program in the build tree.
# ---------------------------------------------------------------------------
set(KVQ_PACKAGE_NAME kvq-t5-updater)
set(KVQ_PACKAGING_DIR "${CMAKE_CURRENT_SOURCE_DIR}/Packaging")
set(KVQ_PROGRAM_DIR "${CMAKE_BINARY_DIR}/bin")
set(KVQ_GENERATED_DIR "${CMAKE_BINARY_DIR}/packaging")
set(KVQ_UPDATE_FILE_NAME KVQ-T5_UP.upd)
file(MAKE_DIRECTORY "${KVQ_GENERATED_DIR}")

if(KVQ_UPDATE_FILE)
    if(NOT EXISTS "${KVQ_UPDATE_FILE}" OR IS_DIRECTORY "${KVQ_UPDATE_FILE}")
        message(FATAL_ERROR "KVQ_UPDATE_FILE: no such file: ${KVQ_UPDATE_FILE}")
    endif()
    set(KVQ_SHIPPED_UPDATE_FILE "${KVQ_PROGRAM_DIR}/${KVQ_UPDATE_FILE_NAME}")
    set(KVQ_FIRMWARE_VERSION_FILE "${KVQ_GENERATED_DIR}/firmware-version")
    add_custom_command(
        OUTPUT "${KVQ_SHIPPED_UPDATE_FILE}" "${KVQ_FIRMWARE_VERSION_FILE}"
        COMMAND updfile_check --version-file "${KVQ_FIRMWARE_VERSION_FILE}" "${KVQ_UPDATE_FILE}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${KVQ_UPDATE_FILE}" "${KVQ_SHIPPED_UPDATE_FILE}"
        DEPENDS "${KVQ_UPDATE_FILE}" updfile_check
        COMMENT "Checking the update file ${KVQ_UPDATE_FILE} and placing it beside the program"
        VERBATIM)
    add_custom_target(kvq_update_file ALL DEPENDS "${KVQ_SHIPPED_UPDATE_FILE}")
endif()
