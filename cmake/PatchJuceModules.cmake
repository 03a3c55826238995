# Copies JUCE's modules into a folder of the build and applies a patch to the
# copy there; the system's files are never touched.  Run as a script by
# kvq_patched_juce_modules (cmake/JuceModules.cmake) at configure time:
#
#   cmake -DJUCE_MODULES_DIR=<dir> -DMODULES=<m1;m2> -DPATCHES=<file1;file2> -DDESTINATION=<dir>
#         -P cmake/PatchJuceModules.cmake
#
# The patches are applied in their order.
#
# Every hunk's context must match exactly (no fuzz; moved lines are found);
# otherwise nothing is left behind and the script fails with patch's own
# account of what no longer fits.
foreach(var IN ITEMS JUCE_MODULES_DIR MODULES PATCHES DESTINATION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "PatchJuceModules.cmake: ${var} is not set")
    endif()
endforeach()

find_program(KVQ_PATCH_PROGRAM patch)
if(NOT KVQ_PATCH_PROGRAM)
    message(FATAL_ERROR "GNU patch is needed to apply ${PATCHES} to JUCE (Debian package: patch)")
endif()

file(REMOVE_RECURSE "${DESTINATION}")
foreach(module IN LISTS MODULES)
    file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${DESTINATION}")
endforeach()

# --binary: JUCE's sources have CRLF line ends, and so has the patch's text.
foreach(PATCH IN LISTS PATCHES)
    set(patch_command "${KVQ_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --binary
                      --no-backup-if-mismatch --reject-file=- --input=${PATCH})
    execute_process(COMMAND ${patch_command} --dry-run
                    WORKING_DIRECTORY "${DESTINATION}"
                    RESULT_VARIABLE dry_run OUTPUT_VARIABLE report ERROR_VARIABLE report)
    if(NOT dry_run EQUAL 0)
        file(REMOVE_RECURSE "${DESTINATION}")
        message(FATAL_ERROR
            "The JUCE patch ${PATCH} no longer applies to the modules in ${JUCE_MODULES_DIR}; "
            "JUCE has changed under it and the patch must be redone for this JUCE.  patch says:\n${report}")
    endif()
    execute_process(COMMAND ${patch_command}
                    WORKING_DIRECTORY "${DESTINATION}"
                    RESULT_VARIABLE applied OUTPUT_VARIABLE report ERROR_VARIABLE report)
    if(NOT applied EQUAL 0)
        file(REMOVE_RECURSE "${DESTINATION}")
        message(FATAL_ERROR "Applying ${PATCH} failed after a clean dry run:\n${report}")
    endif()
endforeach()
