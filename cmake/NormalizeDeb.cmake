# Run by cpack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS,
# cmake/Packaging.cmake).  cpack dates the package's members by
# SOURCE_DATE_EPOCH, but gives the members of its outer ar archive the modes
# of its temporary files, which follow the umask: strip-nondeterminism gives
# them fixed modes, root as owner, and SOURCE_DATE_EPOCH's date, so that the
# same files always make the same package.
find_program(strip_nondeterminism strip-nondeterminism)
if(NOT strip_nondeterminism)
    message(FATAL_ERROR "strip-nondeterminism was not found: install it (scripts/install-deps.sh)")
endif()
set(timestamp "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(timestamp --timestamp "$ENV{SOURCE_DATE_EPOCH}")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND "${strip_nondeterminism}" --normalizers=+ar --type ar ${timestamp} "${package}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip-nondeterminism could not normalise ${package}")
    endif()
endforeach()
