# Applies the sanitizer chosen with KVQ_SANITIZE to everything compiled
# afterwards, JUCE included, so that instrumented and plain code never mix.
if(KVQ_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(KVQ_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT KVQ_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KVQ_SANITIZE must be empty, 'thread' or 'address'")
endif()
