#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Process/SystemLibraries.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

// DLLs come from the system's folder only: the ones that the import table
// leaves out are loaded from there before the program's code runs, and so
// is every DLL loaded later by name.  (Window/planted-dlls.sh plants DLLs
// beside the real programs.)

namespace
{
std::wstring lowerCase(std::wstring text)
{
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring folderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring systemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return lowerCase(folder);
}

// The file of the module that holds the given address.
std::wstring moduleFileAt(const void* address)
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t file[MAX_PATH] = {};
    ::GetModuleFileNameW(module, file, MAX_PATH);
    return lowerCase(file);
}
} // namespace

TEST(SystemLibraries, EveryFunctionComesFromTheSystemFolderThroughAReadOnlyPointer)
{
    const auto expectedFolder = systemFolder();
    ASSERT_FALSE(expectedFolder.empty());
    std::vector<std::wstring> loaded;
    for (const auto* library : SystemLibraries::all())
    {
        if (library == nullptr)
            continue;
        loaded.push_back(lowerCase(library->file));
        const auto expectedFile = expectedFolder + L"\\" + loaded.back();
        for (std::size_t i = 0; i < library->count; ++i)
        {
            const auto* const function = *library->slots[i];
            SCOPED_TRACE(library->functions[i]);
            ASSERT_NE(function, nullptr);
            EXPECT_EQ(moduleFileAt(function), expectedFile);
            MEMORY_BASIC_INFORMATION slotPage {};
            ASSERT_NE(::VirtualQuery(library->slots[i], &slotPage, sizeof(slotPage)), 0u);
            EXPECT_EQ(slotPage.Protect, static_cast<DWORD>(PAGE_READONLY));
        }
    }
    // JUCE's code in this program calls into these (it does not list HID
    // devices, so it has no use for hid.dll).
    const std::vector<std::wstring> called { L"dxgi.dll", L"version.dll", L"wininet.dll", L"winmm.dll" };
    std::sort(loaded.begin(), loaded.end());
    EXPECT_TRUE(std::includes(loaded.begin(), loaded.end(), called.begin(), called.end()));
}

TEST(SystemLibraries, AMissingLibraryOrFunctionIsNamed)
{
    const char* const present[] = { "HidD_GetHidGuid", "HidD_GetAttributes" };
    const char* const oneMissing[] = { "HidD_GetHidGuid", "HidD_NoSuchFunction" };
    void* slots[2] = {};
    void** const slotAddresses[] = { &slots[0], &slots[1] };
    struct Case
    {
        const char* what;
        SystemLibraries::Library library;
        bool loads;
        const char* missingFunction;
    } const cases[] = {
        { "all there", { L"hid.dll", present, slotAddresses, 2 }, true, nullptr },
        { "a missing function", { L"hid.dll", oneMissing, slotAddresses, 2 }, false, "HidD_NoSuchFunction" },
        { "a missing library", { L"kvq-no-such-library.dll", present, slotAddresses, 2 }, false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        slots[0] = slots[1] = nullptr;
        SystemLibraries::Failure failure;
        EXPECT_EQ(SystemLibraries::load(c.library, failure), c.loads);
        if (c.loads)
        {
            EXPECT_NE(slots[0], nullptr);
            EXPECT_NE(slots[1], nullptr);
            continue;
        }
        EXPECT_STREQ(failure.library, c.library.file);
        EXPECT_STREQ(failure.function, c.missingFunction);
    }
}

// The build puts planted.dll, a DLL that leaves planted.dll.loaded beside
// itself when loaded, beside the test programs.
TEST(DllSearch, ADllBesideTheProgramOrInTheCurrentFolderIsNotLoadedByName)
{
    const auto folder = folderOf(ChildRun::Process::thisProgram());
    const auto planted = folder + L"\\planted.dll";
    ASSERT_NE(::GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES) << "planted.dll is not built";

    wchar_t previousFolder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previousFolder);
    ::SetCurrentDirectoryW(folder.c_str());
    const HMODULE loaded = ::LoadLibraryW(L"planted.dll");
    ::SetCurrentDirectoryW(previousFolder);

    EXPECT_EQ(loaded, nullptr) << "loaded from " << juce::String(moduleFileAt(loaded).c_str());
    if (loaded != nullptr)
    {
        ::FreeLibrary(loaded);
        ::DeleteFileW((planted + L".loaded").c_str());
    }
}
