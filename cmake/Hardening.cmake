# Debian's hardening flags for everything compiled afterwards, JUCE included:
# stack protector, _FORTIFY_SOURCE, format-security errors, full RELRO with
# BIND_NOW, and position-independent executables.
#
# The flags come from dpkg-buildflags (with every hardening feature on) where
# it exists, so that the program is built as Debian builds its own packages;
# elsewhere from the same list written out below.  Only the hardening part of
# its output is taken: the optimisation and debug flags stay the build type's,
# and its -Wdate-time would only warn about JUCE's use of __DATE__.
#
# Sanitizer builds keep all of it but _FORTIFY_SOURCE, whose checked libc
# calls hide accesses from AddressSanitizer's interceptors.  _FORTIFY_SOURCE
# also needs the optimiser, so a Debug build goes without it.

set(KVQ_HARDENING_FALLBACK_COMPILE -fstack-protector-strong -Wformat -Werror=format-security
                                   -D_FORTIFY_SOURCE=2)
set(KVQ_HARDENING_FALLBACK_LINK -Wl,-z,relro -Wl,-z,now)

# The hardening flags of one of dpkg-buildflags' variables, as a list.
function(kvq_dpkg_hardening_flags variable out)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                "${KVQ_DPKG_BUILDFLAGS}" --get ${variable}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags INCLUDE REGEX
         "^(-fstack-protector.*|-fstack-clash-protection|-fcf-protection.*|-D_FORTIFY_SOURCE=.*|-U_FORTIFY_SOURCE|-Wformat.*|-Werror=format-security|-Wl,-z,.*|-f?pie|-fPIE|-specs=.*)$")
    set(${out} "${flags}" PARENT_SCOPE)
endfunction()

find_program(KVQ_DPKG_BUILDFLAGS dpkg-buildflags)
if(KVQ_DPKG_BUILDFLAGS)
    kvq_dpkg_hardening_flags(CPPFLAGS cppflags)
    kvq_dpkg_hardening_flags(CXXFLAGS cxxflags)
    kvq_dpkg_hardening_flags(LDFLAGS KVQ_HARDENING_LINK)
    set(KVQ_HARDENING_COMPILE ${cppflags} ${cxxflags})
    set(source "dpkg-buildflags")
else()
    set(KVQ_HARDENING_COMPILE ${KVQ_HARDENING_FALLBACK_COMPILE})
    set(KVQ_HARDENING_LINK ${KVQ_HARDENING_FALLBACK_LINK})
    set(source "built-in list, no dpkg-buildflags")
endif()

# Fortify only where the optimiser runs and no sanitizer watches.
set(KVQ_FORTIFY ${KVQ_HARDENING_COMPILE})
list(FILTER KVQ_FORTIFY INCLUDE REGEX "_FORTIFY_SOURCE")
list(FILTER KVQ_HARDENING_COMPILE EXCLUDE REGEX "_FORTIFY_SOURCE")
if(NOT KVQ_SANITIZE STREQUAL "")
    set(KVQ_FORTIFY "")
endif()

add_compile_options(${KVQ_HARDENING_COMPILE})
foreach(flag IN LISTS KVQ_FORTIFY)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flag}>")
endforeach()
add_link_options(${KVQ_HARDENING_LINK})

# PIE: Debian's compilers produce it by default; said here for any other.
# -fPIE rather than CMake's POSITION_INDEPENDENT_CODE, which would compile
# the static libraries (JUCE's among them) with -fPIC, whose interposable
# functions the optimiser may not inline: they only ever go into executables.
add_compile_options(-fPIE)
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")

list(JOIN KVQ_HARDENING_COMPILE " " compile)
list(JOIN KVQ_HARDENING_LINK " " link)
if(KVQ_FORTIFY)
    list(JOIN KVQ_FORTIFY " " fortify)
    set(fortify "; ${fortify} except in Debug builds")
else()
    set(fortify "; no _FORTIFY_SOURCE beside the sanitizer")
endif()
message(STATUS "Hardening (${source}): ${compile} -fPIE ${link} -pie${fortify}")
