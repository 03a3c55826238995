# Script mode, run by the build (cmake/WindowsPackaging.cmake, target
# "installer"):
#
#   cmake -DPROGRAM=<exe> -DCOMMAND_LINE_PROGRAM=<exe> -DSTRIP=<strip> -DMAKENSIS=<makensis>
#         -DPACKAGING_DIR=<Packaging/windows> -DLICENSE=<file> -DICON=<ico>
#         -DWELCOME_PICTURE=<bmp>
#         [-DUPDATE_FILE=<checked update file> -DFIRMWARE_VERSION_FILE=<file>]
#         -DPACKAGE=<name> -DPRODUCT_NAME=<name> -DPUBLISHER=<name>
#         -DPROGRAM_VERSION=<a.b.c.d> -DOUTPUT_DIR=<dir> -DLIST=<file>
#         -P WindowsPackages.cmake
#
# Writes into OUTPUT_DIR the installer <package>-<version>-win64-setup.exe
# and the portable archive <package>-<version>-win64.zip, both with the
# program and the command-line program stripped of their debugging
# information, and removes those of other
# versions.  <version> is the program's, or "<program's>+fw<firmware>" with
# an update file, as the Debian package's.  LIST receives the two paths and
# the version, one "key=value" a line, for the tests.

foreach(required PROGRAM COMMAND_LINE_PROGRAM STRIP PACKAGING_DIR LICENSE ICON WELCOME_PICTURE PACKAGE PRODUCT_NAME PUBLISHER PROGRAM_VERSION
                 OUTPUT_DIR LIST)
    if("${${required}}" STREQUAL "")
        message(FATAL_ERROR "WindowsPackages.cmake: ${required} is not set")
    endif()
endforeach()
if(NOT MAKENSIS)
    message(FATAL_ERROR "makensis was not found: install NSIS (scripts/install-deps.sh --windows)")
endif()

set(version "${PROGRAM_VERSION}")
if(FIRMWARE_VERSION_FILE)
    file(STRINGS "${FIRMWARE_VERSION_FILE}" firmware LIMIT_COUNT 1)
    if(NOT firmware MATCHES "^[0-9]+\\.[0-9][0-9]$")
        message(FATAL_ERROR "${FIRMWARE_VERSION_FILE}: no firmware version in it")
    endif()
    string(APPEND version "+fw${firmware}")
endif()
set(base "${PACKAGE}-${version}-win64")
set(installer "${OUTPUT_DIR}/${base}-setup.exe")
set(archive "${OUTPUT_DIR}/${base}.zip")

file(GLOB previous "${OUTPUT_DIR}/${PACKAGE}-*-win64-setup.exe" "${OUTPUT_DIR}/${PACKAGE}-*-win64.zip")
file(REMOVE ${previous} "${LIST}")

# The folder that the archive holds, and what the installer installs.
set(stage "${OUTPUT_DIR}/packaging/windows-stage")
set(folder "${stage}/${PRODUCT_NAME}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${folder}")
foreach(executable IN ITEMS "${PROGRAM}" "${COMMAND_LINE_PROGRAM}")
    get_filename_component(name "${executable}" NAME)
    execute_process(COMMAND "${STRIP}" --strip-all -o "${folder}/${name}" "${executable}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${STRIP} ${executable} failed")
    endif()
endforeach()
get_filename_component(program_name "${PROGRAM}" NAME)
get_filename_component(command_line_name "${COMMAND_LINE_PROGRAM}" NAME)
file(COPY_FILE "${PACKAGING_DIR}/README.txt" "${folder}/README.txt")
file(COPY_FILE "${LICENSE}" "${folder}/LICENSE.txt")
set(update_file_define "")
if(UPDATE_FILE)
    get_filename_component(update_file_name "${UPDATE_FILE}" NAME)
    file(COPY_FILE "${UPDATE_FILE}" "${folder}/${update_file_name}")
    set(update_file_define "-DUPDATE_FILE=${folder}/${update_file_name}")
endif()

execute_process(
    COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8
            "-DPRODUCT_NAME=${PRODUCT_NAME}" "-DPUBLISHER=${PUBLISHER}"
            "-DPROGRAM_VERSION=${PROGRAM_VERSION}" "-DDISPLAY_VERSION=${version}"
            "-DPROGRAM_EXE=${folder}/${program_name}" "-DCOMMAND_LINE_EXE=${folder}/${command_line_name}"
            "-DICON=${ICON}" "-DWELCOME_PICTURE=${WELCOME_PICTURE}"
            "-DREADME=${folder}/README.txt" "-DLICENSE=${folder}/LICENSE.txt"
            ${update_file_define} "-DOUTFILE=${installer}"
            "${PACKAGING_DIR}/installer.nsi"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${installer}")
    message(FATAL_ERROR "makensis failed on ${PACKAGING_DIR}/installer.nsi")
endif()

# Every entry dated as the program, so that the same build gives the same
# archive.
file(TIMESTAMP "${PROGRAM}" mtime "%Y-%m-%d %H:%M:%S" UTC)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${archive}" --format=zip "--mtime=${mtime} UTC"
                        "${PRODUCT_NAME}"
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the portable archive ${archive} could not be written")
endif()

file(WRITE "${LIST}" "version=${version}\ninstaller=${installer}\nportable=${archive}\n")
message(STATUS "Windows installer: ${installer}")
message(STATUS "Portable archive: ${archive}")
