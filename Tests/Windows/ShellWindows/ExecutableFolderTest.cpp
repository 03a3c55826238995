/*
 * Checks that an update file is found and opened beside the program, in folders with unusual
 * letters and in folders with very long paths. For the letters, the test program copies itself
 * into the folder and runs `ChildProgram` there as a child, whose exit status carries the verdict
 * back. For the length, no program is started: the path goes straight to
 * Platform::fileFromModulePath. Both ways end in the same check of a sample file with
 * `updateVersion`.
 */
#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Executable/ModulePath.h"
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
    // CREATE_NEW fails if the file exists, so a leftover is reported and not overwritten.
    const HANDLE file = ::CreateFileW(whole(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A write that stops short counts as a failure too.
    const bool done = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
                   && written == bytes.size();
    ::CloseHandle(file);
    return done;
}
} // namespace

TEST(ExecutableFolder, TheProgramFindsItsUpdateFileInAFolderWithLettersOfAnyScript)
{
    const auto scratch = TemporaryDirectory::create("kvq-executable");
    ASSERT_TRUE(scratch.isDirectory());
    // Latin, Cyrillic and Chinese characters, and U+1D11E, which takes two UTF-16 units (D834
    // DD1E). The spaces also need the quotes that commandLineFor() puts around the program.
    const std::wstring folder = scratch.getFullPathName().toWideCharPointer()
                              + std::wstring(L"\\Pr\u00fcfung \u0422\u0435\u0441\u0442 \u691c\u8a3c \U0001D11E");
    const auto program = folder + L"\\tests_shellwindows.exe";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(ChildRun::Process::thisProgram().c_str(), program.c_str(), TRUE));
    ASSERT_TRUE(writeFile(folder + L"\\" + juce::String(UpdateFile::UPDATE_FILE_NAME).toWideCharPointer(),
                          UpdateFileBuilder::sample().version(updateVersion).build()));

    {
        // The block ends the Process before the folder is deleted: Windows does not delete the
        // file of a running program.
        ChildRun::Process copy("ChildProgram.FindsItsUpdateFileBesideItself", { { L"KVQ_EXPECTED_PROGRAM", program } },
                               program);
        ASSERT_TRUE(copy.started());
        // A time-out gives no status, which differs from 0 and fails here as well.
        EXPECT_EQ(copy.waitForExit(), 0u) << copy.output();
    }
    scratch.deleteRecursively();
}

// Windows starts no program from a path this long unless long paths are
// enabled for the whole system, nor does Wine: the path is handed over as
// the loader would give it.
TEST(ExecutableFolder, TheUpdateFileBesideAProgramInAFolderBeyondMaxPathOpens)
{
    const auto scratch = TemporaryDirectory::create("kvq-executable");
    ASSERT_TRUE(scratch.isDirectory());
    const std::wstring base = scratch.getFullPathName().toWideCharPointer();
    // Each name stays below the 255 characters a single one may have. With separators they make
    // 242, and "\KVQUpdateProgram.exe" adds 21: 263 passes the limit of 260 even before `base` is
    // counted.
    const auto folder = base + L"\\" + std::wstring(120, L'x') + L"\\" + std::wstring(120, L'y');
    std::error_code error;
    std::filesystem::create_directories(whole(folder), error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(writeFile(folder + L"\\" + juce::String(UpdateFile::UPDATE_FILE_NAME).toWideCharPointer(),
                          UpdateFileBuilder::sample().version(updateVersion).build()));

    // No program lies at this path; it serves to find the update file next to it.
    const auto executable = Platform::fileFromModulePath(folder + L"\\KVQUpdateProgram.exe");
    // A value that differs from `updateVersion`, so a version left unset cannot pass.
    int version = -1;
    UpdateFile::Segments segments;
    const auto size = UpdateFile::check(executable.getSiblingFile(UpdateFile::UPDATE_FILE_NAME), UpdateFile::MODEL_ID,
                                        &version, segments);
    EXPECT_TRUE(UpdateFile::accepted(size, version));
    EXPECT_EQ(version, updateVersion);
    // The prefix is needed for deleting too, as the paths inside are beyond the limit.
    std::filesystem::remove_all(whole(base), error);
}

TEST(ExecutableFolder, OnlyAPathBeyondTheLimitGetsThePrefix)
{
    // 150 + 1 + 150 + 6 = 307 characters, past the limit whatever comes before them.
    const std::wstring longTail = std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L"\\p.exe";
    struct Case
    {
        std::wstring given;
        std::wstring file;
    };
    // A short path stays as it is and a long one on a drive gets the prefix. On a share, "UNC\"
    // after the prefix replaces the two leading backslashes, and a path that has the prefix gets
    // no second one.
    const std::vector<Case> cases {
        { L"C:\\Program Files\\KVQ\\KVQUpdateProgram.exe", L"C:\\Program Files\\KVQ\\KVQUpdateProgram.exe" },
        { L"C:\\" + longTail, L"\\\\?\\C:\\" + longTail },
        { L"\\\\server\\share\\" + longTail, L"\\\\?\\UNC\\server\\share\\" + longTail },
        { L"\\\\?\\D:\\" + longTail, L"\\\\?\\D:\\" + longTail },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::fileFromModulePath(c.given).getFullPathName(), juce::String(c.file.c_str()));
}

TEST(ChildProgram, FindsItsUpdateFileBesideItself)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of TheProgramFindsItsUpdateFileInAFolderWithLettersOfAnyScript";
    // The parent passes the path it started, so the comparison shows whether the folder's letters
    // survive the way through the program.
    const auto expected = juce::String(ChildRun::variable(L"KVQ_EXPECTED_PROGRAM").c_str());
    EXPECT_EQ(Platform::getExecutableFile().getFullPathName(), expected);

    int version = -1;
    UpdateFile::Segments segments;
    // Only the file's name is given; the folder has to come from locate().
    const auto size = UpdateFile::check(UpdateFile::locate(UpdateFile::UPDATE_FILE_NAME), UpdateFile::MODEL_ID, &version,
                                        segments);
    EXPECT_TRUE(UpdateFile::accepted(size, version));
    EXPECT_EQ(version, updateVersion);
}
