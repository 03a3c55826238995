# Script mode, run by the build (cmake/WindowsPackaging.cmake, target
# "installer"):
#
#   cmake -DPROGRAM=<exe> -DCOMMAND_LINE_PROGRAM=<exe> -DSTRIP=<strip> -DMAKENSIS=<makensis>
#         -DPACKAGING_DIR=<Packaging/windows> -DLICENSE=<file> -DICON=<ico>
#         -DWELCOME_PICTURE=<bmp>
#         [-DUPDATE_FILE=<checked update file> -DFIRMWARE_VERSION_FILE=<file>]
#         -DPACKAGE=<name> -DPRODUCT_NAME=<name> -DPUBLISHER=<name>
#         -DPROGRAM_VERSION=<a.b.c.d> -DOUTPUT_DIR=<dir> -DLIST=<file>
#         [-DSIGN_COMMAND=<program>]
#         -P WindowsPackages.cmake
#
# Writes into OUTPUT_DIR the installer <package>-<version>-win64-setup.exe
# and the portable archive <package>-<version>-win64.zip, both with the
# program and the command-line program stripped of their debugging
# information, and removes those of other
# versions.  <version> is the program's, or "<program's>+fw<firmware>" with
# an update file, as the Debian package's.  LIST receives the two paths and
# the version, one "key=value" a line, for the tests.
#
# The same program gives the same bytes, whenever and wherever it is
# packaged: every file is dated SOURCE_DATE_EPOCH (else the program's own
# time), which is also the PE time stamp of the stripped programs, and
# strip writes their PE checksum, as signing does, so that removing a
# signature gives the unsigned program back byte for byte.
#
# SIGN_COMMAND, a program that signs the Windows program named as its
# argument in place (scripts/lib/authenticode-sign.sh), signs every program
# of the packages, the uninstaller before NSIS packs it, and the installer.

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
# The packages' date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${epoch}'")
    endif()
else()
    file(TIMESTAMP "${PROGRAM}" epoch "%s" UTC)
endif()

foreach(executable IN ITEMS "${PROGRAM}" "${COMMAND_LINE_PROGRAM}")
    get_filename_component(name "${executable}" NAME)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}"
                            "${STRIP}" --strip-all -o "${folder}/${name}" "${executable}"
                    RESULT_VARIABLE status)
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

# Signs a file in place, or stops the packaging.
function(sign file)
    execute_process(COMMAND "${SIGN_COMMAND}" "${file}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "signing ${file} failed")
    endif()
endfunction()
file(GLOB programs "${folder}/*.exe")
set(sign_define "")
if(SIGN_COMMAND)
    foreach(program IN LISTS programs)
        sign("${program}")
    endforeach()
    set(sign_define "-DSIGN_COMMAND=${SIGN_COMMAND}")
endif()

# The installer's own pictures: NSIS packs the welcome picture as a file
# too, with its date.
set(pictures "${stage}/installer")
file(MAKE_DIRECTORY "${pictures}")
file(COPY_FILE "${ICON}" "${pictures}/icon.ico")
file(COPY_FILE "${WELCOME_PICTURE}" "${pictures}/welcome.bmp")

# What the packages store of each file besides its bytes: its date, which
# NSIS keeps for the installed file, and (in the archive) its mode.
file(GLOB staged "${folder}/*")
file(CHMOD ${staged} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD ${programs} "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND touch -d "@${epoch}" ${staged} "${folder}" "${pictures}/icon.ico" "${pictures}/welcome.bmp"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the packaged files could not be dated")
endif()

execute_process(
    COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8
            "-DPRODUCT_NAME=${PRODUCT_NAME}" "-DPUBLISHER=${PUBLISHER}"
            "-DPROGRAM_VERSION=${PROGRAM_VERSION}" "-DDISPLAY_VERSION=${version}"
            "-DPROGRAM_EXE=${folder}/${program_name}" "-DCOMMAND_LINE_EXE=${folder}/${command_line_name}"
            "-DICON=${pictures}/icon.ico" "-DWELCOME_PICTURE=${pictures}/welcome.bmp"
            "-DREADME=${folder}/README.txt" "-DLICENSE=${folder}/LICENSE.txt"
            ${update_file_define} ${sign_define} "-DOUTFILE=${installer}"
            "${PACKAGING_DIR}/installer.nsi"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${installer}")
    message(FATAL_ERROR "makensis failed on ${PACKAGING_DIR}/installer.nsi")
endif()
if(SIGN_COMMAND)
    sign("${installer}")
endif()

# Info-ZIP's zip, told the entries in a fixed order and to store no extra
# fields (owner, time in seconds): what remains is the name, the mode, and
# the date as the time zone's wall clock, hence UTC.
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${stage}" "${folder}/*")
list(APPEND entries "${PRODUCT_NAME}")
list(SORT entries)
list(TRANSFORM entries REPLACE "^${PRODUCT_NAME}$" "${PRODUCT_NAME}/")
list(JOIN entries "\n" entries)
file(WRITE "${stage}/entries.txt" "${entries}\n")
find_program(zip_program zip)
if(NOT zip_program)
    message(FATAL_ERROR "zip was not found: install it (scripts/install-deps.sh --windows)")
endif()
file(REMOVE "${archive}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${zip_program}" -X -q "${archive}" -@
                INPUT_FILE "${stage}/entries.txt" WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the portable archive ${archive} could not be written (zip: ${status})")
endif()

file(WRITE "${LIST}" "version=${version}\ninstaller=${installer}\nportable=${archive}\n")
message(STATUS "Windows installer: ${installer}")
message(STATUS "Portable archive: ${archive}")
