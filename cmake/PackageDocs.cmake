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

# The template holds the paragraphs of both kinds of package, each kind
# between its own markers, in every language; the other kind's are dropped.
function(keep_paragraphs text kept dropped result)
    set(begin_marker "<!-- ${dropped} -->")
    set(end_marker "<!-- end ${dropped} -->")
    string(LENGTH "${end_marker}" end_marker_length)
    set(remaining "${text}")
    set(kept_text "")
    string(FIND "${remaining}" "${begin_marker}" begin)
    while(NOT begin EQUAL -1)
        string(FIND "${remaining}" "${end_marker}" end)
        if(end LESS begin)
            message(FATAL_ERROR "${APPSTREAM_ID}.metainfo.xml.in: \"${dropped}\" without its end marker")
        endif()
        string(SUBSTRING "${remaining}" 0 ${begin} before)
        string(APPEND kept_text "${before}")
        math(EXPR after "${end} + ${end_marker_length}")
        string(SUBSTRING "${remaining}" ${after} -1 remaining)
        string(FIND "${remaining}" "${begin_marker}" begin)
    endwhile()
    string(APPEND kept_text "${remaining}")
    # Each marker stands on a line of its own: its line goes with it.
    string(REGEX REPLACE "[ ]*<!-- (end )?${kept} -->\n" "" kept_text "${kept_text}")
    string(REGEX REPLACE "\n[ ]*\n" "\n" kept_text "${kept_text}")
    set(${result} "${kept_text}" PARENT_SCOPE)
endfunction()

if(FIRMWARE_VERSION_FILE)
    set(RELEASE_VERSION "${upstream}+fw${firmware}")
    set(FIRMWARE_VERSION "${firmware}")
    set(kept "with firmware")
    set(dropped "without firmware")
else()
    set(RELEASE_VERSION "${upstream}")
    set(kept "without firmware")
    set(dropped "with firmware")
endif()
file(READ "${PACKAGING_DIR}/linux/${APPSTREAM_ID}.metainfo.xml.in" metainfo)
keep_paragraphs("${metainfo}" "${kept}" "${dropped}" metainfo)
string(CONFIGURE "${metainfo}" metainfo @ONLY)
file(WRITE "${OUTPUT_DIR}/${APPSTREAM_ID}.metainfo.xml" "${metainfo}")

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
