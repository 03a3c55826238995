# What the Linux build differs in: Debian's hardening flags and the
# sanitizers for everything compiled, JUCE's dependencies and the Linux
# layer's libraries from pkg-config, and the Debian package.

find_package(PkgConfig REQUIRED)
include("${CMAKE_CURRENT_LIST_DIR}/Sanitizers.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake")

set(KVQ_PLATFORM_PACKAGING "${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake")

# What JUCE's modules need on Linux.  Debian's JUCE uses the system's zlib,
# libpng and libjpeg instead of embedded copies.  (The modules' own link
# interface would also carry their sources into every consumer.)  Global:
# the idle benchmark's bare JUCE window links them too.
function(kvq_link_juce_platform target)
    pkg_check_modules(JUCE_DEPS REQUIRED IMPORTED_TARGET GLOBAL freetype2 libpng libjpeg zlib)
    target_compile_definitions(${target} PUBLIC JUCE_USE_XSHM=1)
    target_link_libraries(${target} PUBLIC PkgConfig::JUCE_DEPS juce::juce_atomic_wrapper Threads::Threads rt
                                           ${CMAKE_DL_LIBS})
endfunction()

# The Linux layer (App/Linux): hidapi's hidraw backend and libudev for the
# devices, fontconfig for the fonts, ICU for the locale's script, and sd-bus
# of libsystemd for the sleep inhibitor's calls to logind.
function(kvq_link_platform_layer target)
    pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
    pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
    pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
    target_link_libraries(${target} PRIVATE PkgConfig::HIDAPI PkgConfig::UDEV PkgConfig::FONTCONFIG PkgConfig::ICU
                                            PkgConfig::SYSTEMD)
endfunction()
