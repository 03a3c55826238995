#pragma once

#include <cstddef>

// The DLLs of Windows that the program calls but that Windows does not keep
// among its known DLLs (hid.dll, JUCE's wininet, winmm, dxgi, ...).  For a
// DLL named in a program's import table the loader looks beside the program
// and in the current folder before the system's folder, and runs whatever
// DLL of that name lies there, such as one that a download left in the
// folder the program was unpacked in.  So the program's import table names
// known DLLs only, and each call into one of these goes through a pointer
// of the usual import name (__imp_<function>, with a jump stub <function>
// for callers that do not declare it imported), which loadAll() fills from
// the system's folder before any other code of the program runs
// (ProgramEntry.cpp).
//
// Each DLL has a table of its own (SystemLibraries/<DLL>Imports.cpp, made
// with SystemLibraryTable.h), which a program links only when it calls one
// of its functions: a program loads the DLLs it would have imported, no
// more.  A function missing from the tables fails the link.
//
// Everything here runs before the C runtime is set up: plain data and
// system calls only.
namespace SystemLibraries
{
// One DLL and the functions taken from it: functions[i] fills *slots[i].
struct Library
{
    const wchar_t* file;
    const char* const* functions;
    void** const* slots;
    std::size_t count;
};

// The tables that the program links, as the linker gathered them.  An
// entry may be null (padding between tables) and is then skipped.
struct List
{
    const Library* const* first;
    const Library* const* last;

    const Library* const* begin() const { return first; }
    const Library* const* end() const { return last; }
};

// What could not be loaded: a DLL (function null) or one of its functions.
struct Failure
{
    const wchar_t* library = nullptr;
    const char* function = nullptr;
};

List all();

// Loads the library from the system's folder only and fills its slots.
bool load(const Library& library, Failure& failure);

// Loads every library of all(), then makes their slots read-only.
bool loadAll(Failure& failure);
} // namespace SystemLibraries
