#include <gtest/gtest.h>

#include "MessageLoop.h"
#include "UpdaterHarness.h"

#include <windows.h>

#include <functional>

// While a transfer runs, its update file is held: no program may write,
// replace, rename or delete it (a silent upgrade or removal of the program
// among them), as with any file in use; reading it stays allowed.  Once the
// transfer has ended the file is free again.
TEST(HeldUpdateFile, NoOtherProgramChangesOrRemovesItDuringATransfer)
{
    UpdaterHarness::Options options;
    options.replyTimeoutMs = 60000;
    UpdaterHarness harness(UpdateFileBuilder::sample(), options);
    harness.controller().injectFault(0, EmulatedController::Fault::silence());
    ASSERT_TRUE(harness.startTransfer());
    ASSERT_TRUE(MessageLoop::runUntil([&] { return harness.controller().receivedReportCount() > 0; }));

    const std::wstring path = harness.updateFile().getFullPathName().toWideCharPointer();
    const std::wstring other = path + L".other";
    const std::wstring elsewhere = path + L".moved";
    ASSERT_TRUE(UpdateFileBuilder::sample().version(200).writeTo(juce::File(juce::String(other.c_str()))));

    const auto opens = [&path](DWORD access) {
        const HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(handle);
        return true;
    };
    struct Attempt
    {
        const char* what;
        std::function<bool()> succeeds;
    };
    const std::vector<Attempt> refused {
        { "open for writing", [&] { return opens(GENERIC_WRITE); } },
        { "delete", [&] { return ::DeleteFileW(path.c_str()) != FALSE; } },
        { "rename", [&] { return ::MoveFileExW(path.c_str(), elsewhere.c_str(), 0) != FALSE; } },
        { "replace", [&] { return ::MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE; } },
    };
    for (const auto& attempt : refused)
        EXPECT_FALSE(attempt.succeeds()) << attempt.what;
    EXPECT_TRUE(opens(GENERIC_READ));

    harness.destroyComponent();
    EXPECT_TRUE(opens(GENERIC_WRITE));
    EXPECT_TRUE(::MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}
