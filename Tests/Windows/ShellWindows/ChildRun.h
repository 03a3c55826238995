#pragma once

#include "includes/includes.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Runs one test of a test program in a process of its own, as a second
// launch or a program in another folder would run: the parent starts the
// program with a filter that selects the test and with KVQ_CHILD_RUN set,
// plus the variables it passes; in an ordinary run such a test skips itself.
namespace ChildRun
{
// Whether this process is a child run; a child test skips itself otherwise.
bool isChild();
// A variable that the parent passed, as UTF-16 text.
std::wstring variable(const wchar_t* name);

class Process
{
public:
    using Variables = std::vector<std::pair<std::wstring, std::wstring>>;

    // Starts `program` (this test program by default) with the test named
    // "Suite.Name" and the further arguments (a command line's tail); its
    // standard output and error are collected and its standard input is a
    // pipe that closeInput() ends.
    explicit Process(const std::string& test, const Variables& variables = {}, const std::wstring& program = {},
                     const std::wstring& arguments = {});
    ~Process();

    bool started() const { return m_process != nullptr; }
    bool hasExited() const { return m_process != nullptr && ::WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }
    // Ends the child's standard input: a child waiting on it goes on.
    void closeInput();
    // The exit status, or nothing if the child still runs after timeoutMs
    // (it is then killed).  A child still running when the Process goes is
    // given its end of input and a few seconds.
    std::optional<DWORD> waitForExit(DWORD timeoutMs = 30000);
    // What the child wrote to its standard output and error so far.
    std::string output();

    // This test program's own path.
    static std::wstring thisProgram();

private:
    HANDLE m_process = nullptr;
    HANDLE m_input = nullptr;
    HANDLE m_output = nullptr;
    std::string m_collected;

    JUCE_DECLARE_NON_COPYABLE(Process)
};

// The start of a child's command line: the program and the test.
std::wstring commandLineFor(const std::wstring& program, const std::string& test);

// In a child: waits until the parent closes its standard input.
void waitForParent();
} // namespace ChildRun
