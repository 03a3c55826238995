#include <gtest/gtest.h>

#include "ChildRun.h"
#include "File/LongPath.h"
#include "Platform/ExecutableFile.h"
#include "TemporaryDirectory.h"
#include "UpdateFile/UpdateFile.h"
#include "UpdateFileBuilder.h"

#include <filesystem>

// The program finds its update file beside itself, wherever it was put: a
// copy of this test program, started from a folder of the case's name,
// checks the update file it finds there.

namespace
{
constexpr int updateVersion = 123;

// The form in which file functions take a path of any length.
std::wstring whole(const std::wstring& path)
{
    // With this prefix Windows takes the path as it stands, so it has to be absolute, with
    // backslashes, and not prefixed already.
    return L"\\\\?\\" + path;
}

bool writeFile(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    const HANDLE file = ::CreateFileW(whole(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool done = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
                   && written == bytes.size();
    ::CloseHandle(file);
    return done;
}

// A copy of this test program, started as `programName` from `folder` below
// `base` (a new folder of the test's own), checks the update file it finds
// beside itself.
void expectTheCopyFindsItsUpdateFile(const std::wstring& base, const std::wstring& folder,
                                     const std::wstring& programName)
{
    const auto program = folder + L"\\" + programName;
    std::error_code error;
    std::filesystem::create_directories(whole(folder), error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(::CopyFileW(ChildRun::Process::thisProgram().c_str(), whole(program).c_str(), TRUE));
    ASSERT_TRUE(writeFile(folder + L"\\" + juce::String(UpdateFile::UPDATE_FILE_NAME).toWideCharPointer(),
                          UpdateFileBuilder::sample().version(updateVersion).build()));

    {
        ChildRun::Process copy("ChildProgram.FindsItsUpdateFileBesideItself", { { L"KVQ_EXPECTED_PROGRAM", program } },
                               program);
        ASSERT_TRUE(copy.started());
        EXPECT_EQ(copy.waitForExit(), 0u) << copy.output();
    }
    std::filesystem::remove_all(whole(base), error);
}

std::wstring scratchFolder()
{
    const auto scratch = TemporaryDirectory::create("kvq-executable");
    return scratch.isDirectory() ? scratch.getFullPathName().toWideCharPointer() : std::wstring();
}
} // namespace

TEST(ExecutableFolder, TheProgramFindsItsUpdateFileInAFolderWithLettersOfAnyScript)
{
    const auto base = scratchFolder();
    ASSERT_FALSE(base.empty());
    expectTheCopyFindsItsUpdateFile(base, base + L"\\Pr\u00fcfung \u0422\u0435\u0441\u0442 \u691c\u8a3c \U0001D11E",
                                    L"tests_shellwindows.exe");
}

// NTFS takes any UTF-16 units in a name, also half of a surrogate pair.
TEST(ExecutableFolder, TheProgramFindsItsUpdateFileInAFolderWithAnUnpairedSurrogate)
{
    const auto base = scratchFolder();
    ASSERT_FALSE(base.empty());
    const auto folder = base + L"\\half \xD834 pair";
    if (!::CreateDirectoryW(folder.c_str(), nullptr))
    {
        const auto error = ::GetLastError();
        std::error_code ignored;
        std::filesystem::remove_all(whole(base), ignored);
        GTEST_SKIP() << "this file system takes no such name (error " << error << "; Wine 8 takes none)";
    }
    expectTheCopyFindsItsUpdateFile(base, folder, L"tests_shellwindows.exe");
}

// The program's own path keeps to the classic limit, its update file's
// (a longer name beside it) does not.
TEST(ExecutableFolder, TheProgramFindsItsUpdateFileInAFolderJustShortOfMaxPath)
{
    const auto base = scratchFolder();
    ASSERT_FALSE(base.empty());
    const size_t folderLength = 250;
    ASSERT_LT(base.size() + 2, folderLength);
    const auto folder = base + L"\\" + std::wstring(folderLength - base.size() - 1, L'f');
    const std::wstring programName = L"p.exe";
    ASSERT_LT(folder.size() + 1 + programName.size(), (size_t) MAX_PATH);
    ASSERT_GE(folder.size() + 1 + std::strlen(UpdateFile::UPDATE_FILE_NAME), (size_t) MAX_PATH);
    expectTheCopyFindsItsUpdateFile(base, folder, programName);
}

// The path opened for the update file, from the program's path as the loader
// gives it: every UTF-16 unit of the folder's name is kept, and a path of
// MAX_PATH characters or more gets the prefix that lifts the limit, however
// short the program's own path.  Wine opens a long path without the prefix
// and makes no folder whose name holds an unpaired surrogate, so the tests
// above cannot tell these faults there; this one can.
TEST(ExecutableFolder, TheUpdateFileIsOpenedBesideTheProgramsPathAsTheLoaderGaveIt)
{
    const std::wstring longFolder = L"C:\\" + std::wstring(247, L'f');
    ASSERT_EQ(longFolder.size(), 250u);
    struct Case
    {
        std::wstring program;
        std::wstring opened;
    };
    const std::vector<Case> cases {
        { L"C:\\Program Files\\KVQ-T5 Updater\\KVQUpdateProgram.exe", L"C:\\Program Files\\KVQ-T5 Updater\\KVQ-T5_UP.upd" },
        { longFolder + L"\\p.exe", L"\\\\?\\" + longFolder + L"\\KVQ-T5_UP.upd" },
        { L"C:\\half \xD834 pair\\p.exe", L"C:\\half \xD834 pair\\KVQ-T5_UP.upd" },
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto updateFile = FilePath(cases[i].program).sibling(UpdateFile::UPDATE_FILE_NAME);
        EXPECT_TRUE(LongPath::openable(updateFile.native()) == cases[i].opened) << "case " << i;
    }
}

// Windows starts no program from a path this long unless long paths are
// enabled for the whole system, nor does Wine: the path is handed over as
// the loader would give it.
TEST(ExecutableFolder, TheUpdateFileBesideAProgramInAFolderBeyondMaxPathOpens)
{
    const auto scratch = TemporaryDirectory::create("kvq-executable");
    ASSERT_TRUE(scratch.isDirectory());
    const std::wstring base = scratch.getFullPathName().toWideCharPointer();
    const auto folder = base + L"\\" + std::wstring(120, L'x') + L"\\" + std::wstring(120, L'y');
    std::error_code error;
    std::filesystem::create_directories(whole(folder), error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(writeFile(folder + L"\\" + juce::String(UpdateFile::UPDATE_FILE_NAME).toWideCharPointer(),
                          UpdateFileBuilder::sample().version(updateVersion).build()));

    const FilePath executable(folder + L"\\KVQUpdateProgram.exe");
    int version = -1;
    UpdateFile::Segments segments;
    const auto size = UpdateFile::check(executable.sibling(UpdateFile::UPDATE_FILE_NAME), UpdateFile::MODEL_ID,
                                        &version, segments);
    EXPECT_TRUE(UpdateFile::accepted(size, version));
    EXPECT_EQ(version, updateVersion);
    std::filesystem::remove_all(whole(base), error);
}

TEST(ExecutableFolder, OnlyAPathBeyondTheLimitGetsThePrefix)
{
    const std::wstring longTail = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L"\\p.exe";
    struct Case
    {
        std::wstring given;
        std::wstring file;
    };
    const std::vector<Case> cases {
        { L"C:\\Program Files\\KVQ\\KVQUpdateProgram.exe", L"C:\\Program Files\\KVQ\\KVQUpdateProgram.exe" },
        { L"C:\\" + longTail, L"\\\\?\\C:\\" + longTail },
        { L"\\\\server\\share\\" + longTail, L"\\\\?\\UNC\\server\\share\\" + longTail },
        { L"\\\\?\\D:\\" + longTail, L"\\\\?\\D:\\" + longTail },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilePath(c.given).toFile().getFullPathName(), juce::String(c.file.c_str()));
}

TEST(ChildProgram, FindsItsUpdateFileBesideItself)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of the ExecutableFolder tests";
    EXPECT_TRUE(Platform::getExecutablePath().native() == ChildRun::variable(L"KVQ_EXPECTED_PROGRAM"));

    int version = -1;
    UpdateFile::Segments segments;
    const auto size = UpdateFile::check(UpdateFile::locate(UpdateFile::UPDATE_FILE_NAME), UpdateFile::MODEL_ID, &version,
                                        segments);
    EXPECT_TRUE(UpdateFile::accepted(size, version));
    EXPECT_EQ(version, updateVersion);
}
