# What the Windows build (cross-compiled with mingw-w64, see
# cmake/windows/toolchain-x86_64.cmake) differs in: static executables,
# JUCE's dependencies from the cross-built libpng and libjpeg, the Windows
# libraries of JUCE and of the Windows layer, and the installer.

set(KVQ_WINDOWS_DEPS "" CACHE PATH
    "Prefix of the cross-built libpng and libjpeg (scripts/build-windows-deps.sh)")
if(NOT EXISTS "${KVQ_WINDOWS_DEPS}/include/png.h")
    message(FATAL_ERROR "KVQ_WINDOWS_DEPS must name the prefix that scripts/build-windows-deps.sh built "
                        "(no png.h in '${KVQ_WINDOWS_DEPS}/include')")
endif()

set(KVQ_PLATFORM_PACKAGING "${CMAKE_CURRENT_LIST_DIR}/WindowsPackaging.cmake")

# One .exe each, with no MinGW DLL beside it.
add_link_options(-static)
# juce_gui_basics compiles to more sections than a plain COFF object holds.
add_compile_options(-Wa,-mbig-obj)

# DLL search.  The programs' import tables name only DLLs that Windows keeps
# among its known DLLs (which it takes from the system's folder whatever lies
# elsewhere), plus comctl32, which the manifest's common controls take from
# the side-by-side store.  Every other DLL the loader would first look for
# beside the program and in the current folder: those (hid, wininet, version,
# winmm, dxgi) are left out of the link and loaded from the system's folder
# by the programs' entry point, App/Windows/Process/ProgramEntry.cpp, which
# first restricts every later load to that folder too.  Every program that
# links kvq_core starts there (kvq_link_platform_layer), and the link of
# every C++ program stops when its import table names another DLL
# (windows/KnownDllsOnly.cmake).
string(APPEND CMAKE_CXX_LINK_EXECUTABLE
       " && \"${CMAKE_COMMAND}\" \"-DOBJDUMP=${CMAKE_OBJDUMP}\" -DPROGRAM=<TARGET>"
       " -P \"${CMAKE_CURRENT_LIST_DIR}/windows/KnownDllsOnly.cmake\"")

# What JUCE's modules need on Windows: zlib (Debian's libz-mingw-w64-dev;
# named as a file, since the linker would take the DLL's import library),
# libpng and libjpeg, and the system libraries the modules name for MinGW
# (Debian's JUCE leaves all three of its bundled copies out) that are known
# DLLs; its sockets come from ws2_32 rather than from wsock32, which is not.
function(kvq_link_juce_platform target)
    find_library(KVQ_PNG_LIBRARY libpng16.a PATHS "${KVQ_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH REQUIRED)
    find_library(KVQ_JPEG_LIBRARY libjpeg.a PATHS "${KVQ_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH REQUIRED)
    find_library(KVQ_ZLIB_LIBRARY libz.a REQUIRED)
    target_include_directories(${target} SYSTEM PUBLIC "${KVQ_WINDOWS_DEPS}/include")
    target_link_libraries(${target} PUBLIC
        "${KVQ_PNG_LIBRARY}" "${KVQ_JPEG_LIBRARY}" "${KVQ_ZLIB_LIBRARY}" Threads::Threads
        uuid ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 comctl32)
endfunction()

# The Windows layer (App/Windows): SetupAPI for the devices; the common
# controls for subclassing the window while a shutdown is refused.  hid.dll
# and the configuration manager are loaded from the system's folder; every
# program that links the layer starts at the entry point that loads them.
function(kvq_link_platform_layer target)
    target_link_libraries(${target} PRIVATE setupapi advapi32 user32 kernel32 comctl32)
    target_link_options(${target} INTERFACE "-Wl,--entry=kvqProgramEntry")
endfunction()
