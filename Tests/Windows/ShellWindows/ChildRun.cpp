/*
 * Starts a test program as a child process, feeds it variables through the environment and
 * collects its output through a pipe. The constructor sets the variables just long enough for
 * CreateProcessW to copy them, and marks the child with one more that isChild() looks for. While
 * waiting, the parent keeps emptying the output pipe; closing the input pipe is its signal for a
 * child in waitForParent() to go on.
 */
#include "ChildRun.h"

namespace
{
constexpr const wchar_t* childVariable = L"KVQ_CHILD_RUN";

// Sets variables for the processes this one starts, and puts the old values
// back afterwards.
class ScopedVariables
{
public:
    explicit ScopedVariables(const ChildRun::Process::Variables& variables)
    {
        for (const auto& [name, value] : variables)
        {
            // Read before it is overwritten; an unset variable is saved as an empty string.
            m_saved.emplace_back(name, ChildRun::variable(name.c_str()));
            ::SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
    }
    ~ScopedVariables()
    {
        // A null value deletes the variable, so one that was unset before is unset again.
        for (const auto& [name, value] : m_saved)
            ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    }

private:
    ChildRun::Process::Variables m_saved;
};
} // namespace

namespace ChildRun
{
bool isChild()
{
    return !variable(childVariable).empty();
}

std::wstring variable(const wchar_t* name)
{
    std::wstring value(32767, L'\0');
    const auto length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    // On success the result is the length without the terminator. It is 0 on failure and at least
    // the buffer's size if that is too small; both end as an empty string.
    value.resize(length < value.size() ? length : 0);
    return value;
}

std::wstring commandLineFor(const std::wstring& program, const std::string& test)
{
    return L"\"" + program + L"\" --gtest_filter=" + juce::String(test).toWideCharPointer();
}

std::wstring Process::thisProgram()
{
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

Process::Process(const std::string& test, const Variables& variables, const std::wstring& program,
                 const std::wstring& arguments)
{
    // Makes both ends of each pipe inheritable; the parent's ends are taken out again below. A
    // child holding a copy of `m_input` would keep its own input open after closeInput().
    SECURITY_ATTRIBUTES inherited { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    if (!::CreatePipe(&childInput, &m_input, &inherited, 0) || !::CreatePipe(&m_output, &childOutput, &inherited, 1 << 16))
        return;
    ::SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childOutput;
    const auto path = program.empty() ? thisProgram() : program;
    // Not const: CreateProcessW may write into the command line it is given.
    auto commandLine = commandLineFor(path, test) + (arguments.empty() ? L"" : L" " + arguments);

    auto all = variables;
    all.emplace_back(childVariable, L"1");
    // Lives until the constructor returns, hence past CreateProcessW, which passes on this
    // process's environment as it is then.
    const ScopedVariables environment(all);
    PROCESS_INFORMATION info {};
    if (::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
    {
        m_process = info.hProcess;
        ::CloseHandle(info.hThread);
    }
    ::CloseHandle(childInput);
    ::CloseHandle(childOutput);
}

Process::~Process()
{
    // Comes before the wait, so that a child in waitForParent() can end by itself within the five
    // seconds.
    closeInput();
    if (m_process != nullptr)
    {
        waitForExit(5000);
        ::CloseHandle(m_process);
    }
    if (m_output != nullptr)
        ::CloseHandle(m_output);
}

void Process::closeInput()
{
    if (m_input != nullptr)
        ::CloseHandle(m_input);
    // Makes a second call, such as the destructor's, do nothing.
    m_input = nullptr;
}

std::optional<DWORD> Process::waitForExit(DWORD timeoutMs)
{
    if (m_process == nullptr)
        return std::nullopt;
    // The child must not block on a full pipe meanwhile.
    const auto end = ::GetTickCount64() + timeoutMs;
    while (::WaitForSingleObject(m_process, 10) == WAIT_TIMEOUT)
    {
        output();
        // Checked after a wait of 10 ms, so even a limit of 0 gives the child that long before it
        // is killed.
        if (::GetTickCount64() >= end)
        {
            ::TerminateProcess(m_process, 255);
            ::WaitForSingleObject(m_process, INFINITE);
            return std::nullopt;
        }
    }
    DWORD status = 0;
    ::GetExitCodeProcess(m_process, &status);
    return status;
}

std::string Process::output()
{
    DWORD available = 0;
    // Peeks first, because ReadFile would block on an empty pipe while the child runs. What is
    // read is added to `m_collected`, so each call returns the whole output so far.
    while (m_output != nullptr && ::PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr) && available > 0)
    {
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!::ReadFile(m_output, chunk.data(), available, &got, nullptr))
            break;
        m_collected.append(chunk.data(), got);
    }
    return m_collected;
}

void waitForParent()
{
    char ignored = 0;
    DWORD got = 0;
    // The parent writes nothing, so the read blocks until the pipe's other end is closed and then
    // fails.
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &got, nullptr) && got > 0)
    {
    }
}
} // namespace ChildRun
