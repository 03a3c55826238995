# The JUCE patch meets modules that have changed under it, as a new JUCE
# package might change them: one line in the context of one of its hunks is
# different.  cmake/PatchJuceModules.cmake must then fail, say that the patch
# no longer applies and which hunk failed, and leave no copy behind.
#
#   cmake -DJUCE_MODULES_DIR=<dir> -DPATCH=<file> -DWORK=<scratch dir> -P JucePatchNoLongerApplies.cmake

# The modules the patch changes, from its "+++ b/<module>/..." lines.
file(STRINGS "${PATCH}" patched_files REGEX "^\\+\\+\\+ b/")
set(modules "")
foreach(line IN LISTS patched_files)
    string(REGEX REPLACE "^\\+\\+\\+ b/([^/]*)/.*" "\\1" module "${line}")
    list(APPEND modules ${module})
endforeach()
list(REMOVE_DUPLICATES modules)

file(REMOVE_RECURSE "${WORK}")
set(changed "${WORK}/changed")
foreach(module IN LISTS modules)
    file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${changed}")
endforeach()
# (sed keeps the file's CRLF line ends, which file(READ) and file(WRITE) would not.)
set(timer "${changed}/juce_events/timers/juce_Timer.cpp")
file(SHA256 "${timer}" before)
execute_process(COMMAND sed -i "s/wait (jlimit (1, 100, timeUntilFirstTimer));/wait (jlimit (1, 50, timeUntilFirstTimer));/"
                        "${timer}")
file(SHA256 "${timer}" after)
if(before STREQUAL after)
    message(FATAL_ERROR "The line to change is not in ${timer}")
endif()

execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DJUCE_MODULES_DIR=${changed}" "-DMODULES=${modules}" "-DPATCHES=${PATCH}"
            "-DDESTINATION=${WORK}/patched" -P "${CMAKE_CURRENT_LIST_DIR}/../../cmake/PatchJuceModules.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "The patch was applied to modules it no longer fits")
endif()
# (CMake wraps the message's lines.)
if(NOT output MATCHES "no[ \n]+longer[ \n]+applies" OR NOT output MATCHES "Hunk[ \n]+#[0-9]+[ \n]+FAILED")
    message(FATAL_ERROR "The failure does not say what went wrong:\n${output}")
endif()
if(EXISTS "${WORK}/patched")
    message(FATAL_ERROR "A partly patched copy was left in ${WORK}/patched")
endif()
file(REMOVE_RECURSE "${WORK}")
