/*
 * Fills the import slots of the tables that the program links with addresses from the system's
 * DLLs. The linker sorts a section's parts by what follows the $, so the markers here enclose the
 * tables' entries and slots. loadAll() runs load() over the range that all() gives, stops at the
 * first failure, and calls protectSlots() last, because load() writes to the slots.
 */
#include "Process/SystemLibraries.h"
#include "Process/SystemLibraryTable.h"

#include <windows.h>

#include <cstdint>

namespace
{
// The ends of the slots and of the tables' entries: the linker puts the
// tables' own parts ($m) between these ($a, $z).
KVQ_SLOT_SECTION("a") void* slotsBegin = nullptr;
KVQ_SLOT_SECTION("z") void* slotsEnd = nullptr;
KVQ_REGISTRY_SECTION("a") const SystemLibraries::Library* const entriesBegin = nullptr;
KVQ_REGISTRY_SECTION("z") const SystemLibraries::Library* const entriesEnd = nullptr;

// An address between two of the markers, which the compiler takes for
// unrelated objects.
template <typename T>
T* addressAt(const void* marker, std::ptrdiff_t offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(marker) + offset);
}

void protectSlots()
{
    auto* const begin = addressAt<void>(&slotsBegin, 0);
    const auto size = reinterpret_cast<std::uintptr_t>(&slotsEnd + 1) - reinterpret_cast<std::uintptr_t>(&slotsBegin);
    DWORD previous = 0;
    ::VirtualProtect(begin, static_cast<SIZE_T>(size), PAGE_READONLY, &previous);
}
} // namespace

SystemLibraries::List SystemLibraries::all()
{
    // The begin marker is itself a null entry, so the range starts one pointer after it and stops
    // before the end marker.
    return { addressAt<const Library* const>(&entriesBegin, sizeof(entriesBegin)),
             addressAt<const Library* const>(&entriesEnd, 0) };
}

bool SystemLibraries::load(const Library& library, Failure& failure)
{
    failure = { library.file, nullptr };
    // The module is never freed: the slots point into it until the process ends.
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
    for (const Library* library : all())
        if (library != nullptr && !load(*library, failure))
            return false;
    // load() names its library in failure even when it succeeds, so the last name is cleared here.
    failure = {};
    protectSlots();
    return true;
}
