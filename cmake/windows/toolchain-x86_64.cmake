# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (GCC 12, posix
# threads), linked by lld.
#
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/windows/toolchain-x86_64.cmake \
#         -DKVQ_WINDOWS_DEPS=<prefix of the cross-built libpng and libjpeg>
#
# (scripts/build-windows.sh does all of it.)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVQ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KVQ_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw-w64 tree and the cross-built
# dependencies only; programs (juceaide, patch, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KVQ_MINGW_TRIPLET} ${KVQ_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KVQ_WINDOWS_DEPS)

# JUCE's CMake package is the build machine's (juce-modules-source): its
# modules are sources, compiled here for the target like the program's own.
if(NOT JUCE_DIR)
    file(GLOB KVQ_JUCE_CONFIG_DIRS /usr/lib/*/cmake/JUCE-*)
    list(GET KVQ_JUCE_CONFIG_DIRS 0 KVQ_JUCE_CONFIG_DIR)
    set(JUCE_DIR "${KVQ_JUCE_CONFIG_DIR}" CACHE PATH "JUCE's CMake package" FORCE)
endif()

# GNU ld takes minutes to link a JUCE program, lld a second.  Debian's mingw
# driver always runs the ld it was configured with (-fuse-ld is ignored), but
# it looks for collect2 in -B folders first: the one here hands the link to
# ld.lld, which speaks GNU ld's MinGW command line.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${CMAKE_CURRENT_LIST_DIR}/lld/")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-B${CMAKE_CURRENT_LIST_DIR}/lld/")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-B${CMAKE_CURRENT_LIST_DIR}/lld/")

# The build's Windows programs (the tests, and the update-file check when a
# build ships an update file) run under Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
