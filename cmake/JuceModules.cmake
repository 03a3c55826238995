# kvq_patched_juce_modules(<variable> PATCHES <file>... MODULES <module>...)
#
# Puts a copy of the named JUCE modules, as Debian's juce-modules-source
# installs them, into <build>/juce-modules with the patches applied in their
# order, and sets <variable> to that folder.  The copy is made again whenever
# a patch, the module list or any file of those modules differ from the last
# time; a patch that no longer applies stops the configuration.
function(kvq_patched_juce_modules variable)
    cmake_parse_arguments(ARG "" "" "PATCHES;MODULES" ${ARGN})
    get_target_property(juce_modules_dir juce_core INTERFACE_JUCE_MODULE_PATH)
    set(destination "${CMAKE_BINARY_DIR}/juce-modules")
    set(stamp_file "${destination}/.patched")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_PATCHES})

    # What the copy is made of: the patches and every file of the modules (by
    # time and size, which a new JUCE package changes).
    set(patch_hash "")
    foreach(patch IN LISTS ARG_PATCHES)
        file(SHA256 "${patch}" hash)
        string(APPEND patch_hash " ${hash}")
    endforeach()
    set(sources "")
    foreach(module IN LISTS ARG_MODULES)
        file(GLOB_RECURSE files LIST_DIRECTORIES false "${juce_modules_dir}/${module}/*")
        foreach(file IN LISTS files)
            file(TIMESTAMP "${file}" time "%s" UTC)
            file(SIZE "${file}" size)
            string(APPEND sources "${file} ${time} ${size}\n")
        endforeach()
    endforeach()
    string(SHA256 sources_hash "${sources}")
    set(stamp "modules ${ARG_MODULES} in ${juce_modules_dir} (${sources_hash}), patches${patch_hash}")

    set(previous "")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" previous)
    endif()
    if(NOT previous STREQUAL stamp)
        message(STATUS "Copying JUCE's modules to ${destination} and applying ${ARG_PATCHES}")
        execute_process(
            COMMAND "${CMAKE_COMMAND}" "-DJUCE_MODULES_DIR=${juce_modules_dir}" "-DMODULES=${ARG_MODULES}"
                    "-DPATCHES=${ARG_PATCHES}" "-DDESTINATION=${destination}"
                    -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PatchJuceModules.cmake"
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "JUCE's modules could not be patched (see above)")
        endif()
        file(WRITE "${stamp_file}" "${stamp}")
    endif()
    set(${variable} "${destination}" PARENT_SCOPE)
endfunction()
