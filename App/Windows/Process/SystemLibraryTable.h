#pragma once

#include "Process/SystemLibraries.h"

// The table of one DLL (SystemLibraries.h), in a source file of its own:
//
//   #define KVQ_HID_FUNCTIONS(F) F(HidD_GetHidGuid) F(HidP_GetCaps) ...
//   KVQ_SYSTEM_LIBRARY(L"hid.dll", hid, KVQ_HID_FUNCTIONS)
//
// Each function gets a slot under the name that the compiler gives an
// imported function's pointer, __imp_<function>, and a stub of the
// function's own name that jumps through it, for callers whose headers do
// not declare the function imported.  The slots lie in a section of their
// own, .kvqiat (its $a and $z parts hold SystemLibraries.cpp's markers), so
// that they can be made read-only once filled, as the loader leaves the
// import address table; the table is entered in .kvqlib, which the linker
// gathers from every table the program links and SystemLibraries::all()
// reads.

#define KVQ_SLOT_SECTION(part) __attribute__((section(".kvqiat$" part), used))
#define KVQ_REGISTRY_SECTION(part) __attribute__((section(".kvqlib$" part), used))

#define KVQ_DEFINE_SLOT(function)                                                                                     \
    KVQ_SLOT_SECTION("m") void* kvqSlot_##function asm("__imp_" #function) = nullptr;                                 \
    asm(".text\n"                                                                                                     \
        ".globl " #function "\n"                                                                                      \
        ".def " #function "; .scl 2; .type 32; .endef\n" #function ":\n"                                              \
        "\tjmp *__imp_" #function "(%rip)\n");
#define KVQ_SLOT_ADDRESS(function) &kvqSlot_##function,
#define KVQ_FUNCTION_NAME(function) #function,

#define KVQ_SYSTEM_LIBRARY(file, name, FUNCTIONS)                                                                     \
    FUNCTIONS(KVQ_DEFINE_SLOT)                                                                                        \
    namespace                                                                                                         \
    {                                                                                                                 \
    const char* const name##Functions[] = { FUNCTIONS(KVQ_FUNCTION_NAME) };                                           \
    void** const name##Slots[] = { FUNCTIONS(KVQ_SLOT_ADDRESS) };                                                     \
    const SystemLibraries::Library name##Library { file, name##Functions, name##Slots,                                \
                                                   sizeof(name##Functions) / sizeof(*name##Functions) };              \
    KVQ_REGISTRY_SECTION("m") const SystemLibraries::Library* const name##Entry = &name##Library;                     \
    }
