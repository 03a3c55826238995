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

# What JUCE's modules need on Windows: zlib (Debian's libz-mingw-w64-dev;
# named as a file, since the linker would take the DLL's import library),
# libpng and libjpeg, and the system libraries the modules name for MinGW
# (Debian's JUCE leaves all three of its bundled copies out).
function(kvq_link_juce_platform target)
    find_library(KVQ_PNG_LIBRARY libpng16.a PATHS "${KVQ_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH REQUIRED)
    find_library(KVQ_JPEG_LIBRARY libjpeg.a PATHS "${KVQ_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH REQUIRED)
    find_library(KVQ_ZLIB_LIBRARY libz.a REQUIRED)
    target_include_directories(${target} SYSTEM PUBLIC "${KVQ_WINDOWS_DEPS}/include")
    target_link_libraries(${target} PUBLIC
        "${KVQ_PNG_LIBRARY}" "${KVQ_JPEG_LIBRARY}" "${KVQ_ZLIB_LIBRARY}" Threads::Threads
        uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm dxgi
        comctl32 dbghelp)
endfunction()

# The Windows layer (App/Windows): SetupAPI and hid.dll for the devices, the
# configuration manager for their arrival and removal; the common controls
# for subclassing the window while a shutdown is refused.
function(kvq_link_platform_layer target)
    target_link_libraries(${target} PRIVATE setupapi hid cfgmgr32 advapi32 user32 kernel32 comctl32)
endfunction()
