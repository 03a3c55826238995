# Script mode, run by the build (cmake/Packaging.cmake):
#
#   cmake -DPACKAGING_DIR=<Packaging> -DOUTPUT_DIR=<dir> -DPACKAGE=<name>
#         -DPROGRAM_VERSION=<x.y.z.w> -DAPPSTREAM_ID=<id> [-DFIRMWARE_VERSION_FILE=<file>]
#         -P PackageDocs.cmake
#
# Writes into OUTPUT_DIR the package's changelog (plain, and gzipped as
# changelog.Debian.gz), its gzipped manual pages and its AppStream metadata
# (<id>.metainfo.xml, whose release is the package's).  The changelog's latest
# entry must be of the program's version: the package's version is read from
# it.  With a firmware version file, that entry's version carries the
# firmware's ("0.0.0.1+fw1.05-1", so that apt takes a newer firmware for an
# upgrade) and the entry says which firmware the package holds.

file(READ "${PACKAGING_DIR}/debian/changelog" changelog)
string(FIND "${changelog}" "\n" header_end)
string(SUBSTRING "${changelog}" 0 ${header_end} header)
string(SUBSTRING "${changelog}" ${header_end} -1 entries)
if(NOT header MATCHES "^${PACKAGE} \\(([^)]+)-([^-)]+)\\) ")
    message(FATAL_ERROR "Packaging/debian/changelog: no \"${PACKAGE} (version-revision)\" on its first line")
endif()
set(upstream "${CMAKE_MATCH_1}")
set(revision "${CMAKE_MATCH_2}")
if(NOT upstream STREQUAL PROGRAM_VERSION)
    message(FATAL_ERROR "Packaging/debian/changelog: its latest entry is version ${upstream}, "
                        "the program's is ${PROGRAM_VERSION}: add an entry for ${PROGRAM_VERSION}")
endif()

if(FIRMWARE_VERSION_FILE)
    file(STRINGS "${FIRMWARE_VERSION_FILE}" firmware LIMIT_COUNT 1)
    string(REPLACE "(${upstream}-${revision})" "(${upstream}+fw${firmware}-${revision})" header "${header}")
    # The entry's first line is blank; the firmware's item goes first.
    string(REGEX REPLACE "^\n\n" "\n\n  * Carries the KVQ-T5 firmware ${firmware} as\n    /usr/lib/${PACKAGE}/KVQ-T5_UP.upd.\n" entries "${entries}")
endif()

file(WRITE "${OUTPUT_DIR}/changelog" "${header}${entries}")

# The AppStream release: the package's version, on the date of the
# changelog's latest entry, naming the firmware that the package carries.
if(NOT entries MATCHES "\n -- [^\n]*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "Packaging/debian/changelog: no date on its latest entry's closing line")
endif()
set(day "${CMAKE_MATCH_1}")
set(year "${CMAKE_MATCH_3}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" month "${month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" day "${day}")
set(RELEASE_DATE "${year}-${month}-${day}")
if(FIRMWARE_VERSION_FILE)
    set(RELEASE_VERSION "${upstream}+fw${firmware}")
    set(RELEASE_NOTE "Carries the KVQ-T5 firmware ${firmware}.")
    set(PACKAGE_CONTENT "This package carries the controller's firmware version ${firmware}: start the program with the controller in its update mode to install it.")
else()
    set(RELEASE_VERSION "${upstream}")
    set(RELEASE_NOTE "The program alone, without firmware.")
    set(PACKAGE_CONTENT "Put the update file KVQ-T5_UP.upd into /usr/lib/${PACKAGE}/ beside the program.")
endif()
configure_file("${PACKAGING_DIR}/linux/${APPSTREAM_ID}.metainfo.xml.in" "${OUTPUT_DIR}/${APPSTREAM_ID}.metainfo.xml"
               @ONLY)

# gzip -n: no name and no time stamp in the header, so that the same input
# always gives the same bytes.
function(compress input output)
    execute_process(COMMAND gzip -9nc "${input}" OUTPUT_FILE "${output}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip ${input} failed")
    endif()
endfunction()
compress("${OUTPUT_DIR}/changelog" "${OUTPUT_DIR}/changelog.Debian.gz")
compress("${PACKAGING_DIR}/man/${PACKAGE}.1" "${OUTPUT_DIR}/${PACKAGE}.1.gz")
compress("${PACKAGING_DIR}/man/kvq-t5-update.1" "${OUTPUT_DIR}/kvq-t5-update.1.gz")
