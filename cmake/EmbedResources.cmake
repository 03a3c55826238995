# Compiles files into the program as <stem>_array (private), <stem>_pointer and
# <stem>_length, where the stem is the file name with its dot turned into an
# underscore.  Each array carries one zero byte after the file's bytes that the
# length does not count, so that text parsers can rely on a terminator.
#
#   kvq_embed_resources(TARGET <target> HEADER <name.h> FILES <files...>)
#
# generates <name.h> (the pointers and lengths) and <name>.cpp (the arrays)
# in the build tree and adds both to the target.

set(KVQ_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(kvq_embed_resources)
    cmake_parse_arguments(ARG "" "TARGET;HEADER" "FILES" ${ARGN})
    get_filename_component(base "${ARG_HEADER}" NAME_WE)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
    set(header "${out_dir}/${ARG_HEADER}")
    set(source "${out_dir}/${base}.cpp")
    add_custom_command(
        OUTPUT "${header}" "${source}"
        COMMAND "${CMAKE_COMMAND}" -DKVQ_EMBED_HEADER=${header} -DKVQ_EMBED_SOURCE=${source}
                "-DKVQ_EMBED_FILES=${ARG_FILES}" -P "${KVQ_EMBED_SCRIPT}"
        DEPENDS ${ARG_FILES} "${KVQ_EMBED_SCRIPT}"
        COMMENT "Embedding ${base} resources"
        VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE "${header}" "${source}")
    target_include_directories(${ARG_TARGET} PUBLIC "${out_dir}")
endfunction()

# Script mode: write the header and the source.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KVQ_EMBED_HEADER)
    get_filename_component(header_name "${KVQ_EMBED_HEADER}" NAME)
    set(h "// Generated from the files in App/Binary/Resources; do not edit.\n#pragma once\n\n")
    set(c "// Generated from the files in App/Binary/Resources; do not edit.\n#include \"${header_name}\"\n\n")
    foreach(file IN LISTS KVQ_EMBED_FILES)
        get_filename_component(name "${file}" NAME)
        string(MAKE_C_IDENTIFIER "${name}" stem)
        file(SIZE "${file}" length)
        file(READ "${file}" hex HEX)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
        string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
        string(APPEND h "extern const char* ${stem}_pointer;\nconst int ${stem}_length = ${length};\n\n")
        string(APPEND c "static const char ${stem}_array[] = {\n    ${bytes}'\\0'\n};\n")
        string(APPEND c "const char* ${stem}_pointer = ${stem}_array;\n\n")
    endforeach()
    file(WRITE "${KVQ_EMBED_HEADER}.tmp" "${h}")
    file(WRITE "${KVQ_EMBED_SOURCE}.tmp" "${c}")
    file(COPY_FILE "${KVQ_EMBED_HEADER}.tmp" "${KVQ_EMBED_HEADER}" ONLY_IF_DIFFERENT)
    file(COPY_FILE "${KVQ_EMBED_SOURCE}.tmp" "${KVQ_EMBED_SOURCE}" ONLY_IF_DIFFERENT)
endif()
