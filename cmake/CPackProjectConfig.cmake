# Read by cpack (CPACK_PROJECT_CONFIG_FILE), after the build: the package's
# version and revision are those of the latest entry of the changelog that
# the build wrote (cmake/PackageDocs.cmake), which carries the firmware's
# version when the package holds an update file; the description then names
# that version too.

if(NOT EXISTS "${CPACK_KVQ_CHANGELOG}")
    message(FATAL_ERROR "${CPACK_KVQ_CHANGELOG} is missing: build the project before packaging it")
endif()
file(STRINGS "${CPACK_KVQ_CHANGELOG}" header LIMIT_COUNT 1)
if(NOT header MATCHES "^[^ ]+ \\(([^)]+)-([^-)]+)\\) ")
    message(FATAL_ERROR "${CPACK_KVQ_CHANGELOG}: no version on its first line")
endif()
set(CPACK_DEBIAN_PACKAGE_VERSION "${CMAKE_MATCH_1}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${CMAKE_MATCH_2}")

if(CPACK_KVQ_FIRMWARE_VERSION_FILE)
    file(STRINGS "${CPACK_KVQ_FIRMWARE_VERSION_FILE}" FIRMWARE LIMIT_COUNT 1)
    string(APPEND CPACK_PACKAGE_DESCRIPTION_SUMMARY ", firmware ${FIRMWARE}")
    string(CONFIGURE "${CPACK_KVQ_FIRMWARE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION @ONLY)
endif()
