# Stops the build when a Windows program's import table names a DLL that the
# loader would look for beside the program before the system's folder (see
# "DLL search" in cmake/PlatformWindows.cmake).
#
#   cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DPROGRAM=<program.exe> -P KnownDllsOnly.cmake
#
# Allowed: the KnownDLLs that Windows 10 and 11 keep in HKLM\SYSTEM\
# CurrentControlSet\Control\Session Manager\KnownDLLs (known-dlls.txt;
# ntdll is always known), which Windows takes from the system's folder
# alone, with the DLLs they need; and comctl32, which the program's
# manifest takes from the side-by-side store.
cmake_minimum_required(VERSION 3.22)
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/known-dlls.txt" allowed)
list(APPEND allowed comctl32)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "${PROGRAM}: no import table found")
endif()
set(unknown "")
foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" name "${import}")
    string(TOLOWER "${name}" name)
    if(NOT name IN_LIST allowed)
        list(APPEND unknown "${name}.dll")
    endif()
endforeach()
if(unknown)
    list(JOIN unknown ", " unknown)
    message(FATAL_ERROR "${PROGRAM} imports ${unknown}, which Windows would look for beside the program first. "
                        "Leave its import library out of the link and give the functions a table in "
                        "App/Windows/Process/SystemLibraries/.")
endif()
