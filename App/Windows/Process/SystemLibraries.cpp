#include "Process/SystemLibraries.h"

#include <windows.h>

// Each table names the functions taken from one DLL, all that the program's
// code, JUCE's and the tests' call there (anything else fails the link with
// an undefined __imp_<function>).  Socket functions come from ws2_32, a
// known DLL, rather than from its older twin wsock32.
#define KVQ_HID_FUNCTIONS(F)                                                                                          \
    F(HidD_FreePreparsedData)                                                                                         \
    F(HidD_GetAttributes)                                                                                             \
    F(HidD_GetHidGuid)                                                                                                \
    F(HidD_GetPreparsedData)                                                                                          \
    F(HidP_GetCaps)

// JUCE's web streams (never used by the program, but compiled into juce_core).
#define KVQ_WININET_FUNCTIONS(F)                                                                                      \
    F(FtpOpenFileW)                                                                                                   \
    F(HttpEndRequestW)                                                                                                \
    F(HttpOpenRequestW)                                                                                               \
    F(HttpQueryInfoW)                                                                                                 \
    F(HttpSendRequestExW)                                                                                             \
    F(InternetCloseHandle)                                                                                            \
    F(InternetConnectW)                                                                                               \
    F(InternetCrackUrlW)                                                                                              \
    F(InternetOpenW)                                                                                                  \
    F(InternetReadFile)                                                                                               \
    F(InternetSetFilePointer)                                                                                         \
    F(InternetSetOptionW)                                                                                             \
    F(InternetWriteFile)

#define KVQ_VERSION_FUNCTIONS(F)                                                                                      \
    F(GetFileVersionInfoSizeW)                                                                                        \
    F(GetFileVersionInfoW)                                                                                            \
    F(VerQueryValueW)

#define KVQ_WINMM_FUNCTIONS(F)                                                                                        \
    F(timeBeginPeriod)                                                                                                \
    F(timeGetTime)

#define KVQ_DXGI_FUNCTIONS(F) F(CreateDXGIFactory)

// The slots live in a section of their own (.kvqiat, between the markers of
// its $a and $z parts), so that they can be made read-only once filled, as
// the loader leaves the import address table.
#define KVQ_SLOT_SECTION(part) __attribute__((section(".kvqiat$" part), used))

// A function's slot, under the name the compiler gives an imported
// function's pointer, and a stub of the function's own name that jumps
// through it, for callers whose headers do not declare it imported.
#define KVQ_DEFINE_SLOT(function)                                                                                     \
    KVQ_SLOT_SECTION("m") void* kvqSlot_##function asm("__imp_" #function) = nullptr;                                 \
    asm(".text\n"                                                                                                     \
        ".globl " #function "\n"                                                                                      \
        ".def " #function "; .scl 2; .type 32; .endef\n" #function ":\n"                                              \
        "\tjmp *__imp_" #function "(%rip)\n");
#define KVQ_SLOT_ADDRESS(function) &kvqSlot_##function,
#define KVQ_NAME(function) #function,

namespace
{
KVQ_SLOT_SECTION("a") void* slotsBegin = nullptr;
KVQ_SLOT_SECTION("z") void* slotsEnd = nullptr;
} // namespace

KVQ_HID_FUNCTIONS(KVQ_DEFINE_SLOT)
KVQ_WININET_FUNCTIONS(KVQ_DEFINE_SLOT)
KVQ_VERSION_FUNCTIONS(KVQ_DEFINE_SLOT)
KVQ_WINMM_FUNCTIONS(KVQ_DEFINE_SLOT)
KVQ_DXGI_FUNCTIONS(KVQ_DEFINE_SLOT)

namespace
{
// A DLL's table: its functions' names and the addresses of their slots.
#define KVQ_TABLE(name, FUNCTIONS)                                                                                    \
    const char* const name##Functions[] = { FUNCTIONS(KVQ_NAME) };                                                    \
    void** const name##Slots[] = { FUNCTIONS(KVQ_SLOT_ADDRESS) };

KVQ_TABLE(hid, KVQ_HID_FUNCTIONS)
KVQ_TABLE(wininet, KVQ_WININET_FUNCTIONS)
KVQ_TABLE(version, KVQ_VERSION_FUNCTIONS)
KVQ_TABLE(winmm, KVQ_WINMM_FUNCTIONS)
KVQ_TABLE(dxgi, KVQ_DXGI_FUNCTIONS)

#define KVQ_LIBRARY(file, name)                                                                                       \
    SystemLibraries::Library { file, name##Functions, name##Slots, sizeof(name##Functions) / sizeof(*name##Functions) }

const SystemLibraries::Library libraries[] = {
    KVQ_LIBRARY(L"hid.dll", hid),       KVQ_LIBRARY(L"wininet.dll", wininet), KVQ_LIBRARY(L"version.dll", version),
    KVQ_LIBRARY(L"winmm.dll", winmm),   KVQ_LIBRARY(L"dxgi.dll", dxgi),
};

void protectSlots()
{
    auto* const begin = reinterpret_cast<char*>(&slotsBegin);
    auto* const end = reinterpret_cast<char*>(&slotsEnd + 1);
    DWORD previous = 0;
    ::VirtualProtect(begin, static_cast<SIZE_T>(end - begin), PAGE_READONLY, &previous);
}
} // namespace

SystemLibraries::List SystemLibraries::all()
{
    return { libraries, sizeof(libraries) / sizeof(*libraries) };
}

bool SystemLibraries::load(const Library& library, Failure& failure)
{
    failure = { library.file, nullptr };
    const HMODULE module = ::LoadLibraryExW(library.file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        return false;
    for (std::size_t i = 0; i < library.count; ++i)
    {
        *library.slots[i] = reinterpret_cast<void*>(::GetProcAddress(module, library.functions[i]));
        if (*library.slots[i] == nullptr)
        {
            failure.function = library.functions[i];
            return false;
        }
    }
    return true;
}

bool SystemLibraries::loadAll(Failure& failure)
{
    for (const auto& library : all())
        if (!load(library, failure))
            return false;
    failure = {};
    protectSlots();
    return true;
}
