#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Platform/ApplicationEntry.h"
#include "Platform/Diagnostic.h"

// What a process gets from the system and leaves for whoever started it:
// its command line, and the diagnostic line, which goes to the standard
// error it was given, else to the console it was started from, and to the
// debugger.

namespace
{
const std::string lineText = "KVQUpdateProgram: \xc3\x9c" "berpr\xc3\xbc" "fung \xe6\xa4\x9c\xe8\xa8\xbc \xf0\x9d\x84\x9e";
const std::string asciiLineText = "KVQUpdateProgram: the update failed at data report 17 of segment 3";

struct Closer
{
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, Closer>;

// Starts a child run of this program with creation flags of the test's
// choice, without any standard handles of this process.
Handle startBare(const std::string& test, DWORD flags)
{
    auto commandLine = ChildRun::commandLineFor(ChildRun::Process::thisProgram(), test);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info {};
    ::SetEnvironmentVariableW(L"KVQ_CHILD_RUN", L"1");
    const bool started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                          &startup, &info);
    ::SetEnvironmentVariableW(L"KVQ_CHILD_RUN", nullptr);
    if (!started)
        return nullptr;
    ::CloseHandle(info.hThread);
    return Handle(info.hProcess);
}

// Whether this process is attached to a console (only then is there a
// console output to open).
bool hasConsole()
{
    const HANDLE output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(output);
    return true;
}

// What a process that this one debugs writes to the debugger, until it ends.
std::string debuggerOutputOf(HANDLE process)
{
    std::string output;
    for (DEBUG_EVENT event {}; ::WaitForDebugEvent(&event, 30000);)
    {
        auto continuation = DBG_CONTINUE;
        switch (event.dwDebugEventCode)
        {
            case OUTPUT_DEBUG_STRING_EVENT:
            {
                const auto& text = event.u.DebugString;
                std::string bytes(text.nDebugStringLength * (text.fUnicode ? 2 : 1), '\0');
                SIZE_T read = 0;
                ::ReadProcessMemory(process, text.lpDebugStringData, bytes.data(), bytes.size(), &read);
                if (text.fUnicode)
                    output += juce::String(reinterpret_cast<const wchar_t*>(bytes.data()), read / 2).toStdString();
                else
                    output += bytes.substr(0, read);
                break;
            }
            case CREATE_PROCESS_DEBUG_EVENT: ::CloseHandle(event.u.CreateProcessInfo.hFile); break;
            case LOAD_DLL_DEBUG_EVENT: ::CloseHandle(event.u.LoadDll.hFile); break;
            case EXCEPTION_DEBUG_EVENT:
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    continuation = DBG_EXCEPTION_NOT_HANDLED;
                break;
            default: break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
            break;
    }
    return output;
}
} // namespace

TEST(ProcessCommandLine, ComesWholeFromTheSystem)
{
    // The C runtime's arguments would hold these letters only in the
    // system's code page.
    const std::wstring arguments = L"plain \"with space\" \u00dcber\u2713\U0001D11E";
    ChildRun::Process child("ChildProgram.TellsItsCommandLine",
                            { { L"KVQ_EXPECTED_ARGUMENTS", L"plain \"with space\" \u00dcber\u2713\U0001D11E" } }, {},
                            arguments);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(), 0u) << child.output();
}

TEST(DiagnosticLine, GoesToTheGivenStandardErrorAsUtf8)
{
    ChildRun::Process child("ChildProgram.WritesItsDiagnosticLine");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(), 0u);
    EXPECT_NE(child.output().find(lineText + "\n"), std::string::npos) << child.output();
}

TEST(DiagnosticLine, GoesToTheConsoleTheProgramWasStartedFrom)
{
    // A process of its own gets a console, as a command prompt has one.
    ChildRun::Process child("ChildProgram.StartsAProgramFromItsConsole");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForExit(), 0u) << child.output();
}

TEST(DiagnosticLine, GoesToTheDebugger)
{
    const auto child = startBare("ChildProgram.WritesItsDiagnosticLine", DEBUG_ONLY_THIS_PROCESS | CREATE_NO_WINDOW);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(debuggerOutputOf(child.get()).find(asciiLineText + "\n"), std::string::npos);
}

// ---- The children ---------------------------------------------------------------

TEST(ChildProgram, TellsItsCommandLine)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of ComesWholeFromTheSystem";
    const auto expected = "--gtest_filter=ChildProgram.TellsItsCommandLine "
                        + juce::String(ChildRun::variable(L"KVQ_EXPECTED_ARGUMENTS").c_str());
    EXPECT_EQ(Platform::getCommandLine(0, nullptr), expected);
}

TEST(ChildProgram, WritesItsDiagnosticLine)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of the DiagnosticLine tests";
    const bool hadConsole = hasConsole();
    Platform::writeDiagnosticLine(juce::String::fromUTF8(lineText.data(), static_cast<int>(lineText.size())));
    Platform::writeDiagnosticLine(asciiLineText);
    // In no console it was not in before: attached, it would be ended by
    // that console's Ctrl+C or closing.
    EXPECT_EQ(hasConsole(), hadConsole);
}

// Starts the line's writer as a program started from this console is: a
// program of the GUI subsystem gets no standard handles.
TEST(ChildProgram, StartsAProgramFromItsConsole)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs as a child of GoesToTheConsoleTheProgramWasStartedFrom";
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    const auto writer = startBare("ChildProgram.WritesItsDiagnosticLine", DETACHED_PROCESS);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(::WaitForSingleObject(writer.get(), 30000), WAIT_OBJECT_0);
    DWORD writerStatus = 1;
    EXPECT_TRUE(::GetExitCodeProcess(writer.get(), &writerStatus) && writerStatus == 0) << "the writer's checks failed";

    const Handle console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    CONSOLE_SCREEN_BUFFER_INFO screen {};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(console.get(), &screen));
    std::wstring shown(static_cast<size_t>(screen.dwSize.X) * 4, L'\0');
    DWORD read = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(console.get(), shown.data(), static_cast<DWORD>(shown.size()), { 0, 0 }, &read));
    shown.resize(read);
    const auto expected = juce::String::fromUTF8(lineText.data(), static_cast<int>(lineText.size()));
    EXPECT_NE(shown.find(expected.toWideCharPointer()), std::wstring::npos) << juce::String(shown.c_str());
}

// For the window tests (ShellWindows/instance.sh): Windows' foreground
// window, by its title.
TEST(ChildProgram, NamesTheForegroundWindow)
{
    if (!ChildRun::isChild())
        GTEST_SKIP() << "runs for instance.sh";
    wchar_t title[256] = {};
    ::GetWindowTextW(::GetForegroundWindow(), title, 256);
    std::printf("foreground: %s\n", juce::String(title).toRawUTF8());
}
