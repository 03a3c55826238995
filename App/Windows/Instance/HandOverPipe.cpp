#include "Instance/HandOverPipe.h"
#include "Platform/InstanceRequest.h"
#include "Process/UniqueHandle.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
constexpr char acknowledgement = '\x06';

// An overlapped operation with an event of its own.
struct Operation : OVERLAPPED
{
    Operation() : OVERLAPPED {} { hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Operation() { ::CloseHandle(hEvent); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
};

enum class Io { done, failed, stopped, timedOut };

// Waits for an operation that `started` (the result of the call that began
// it) to finish, at most timeoutMs and only until `stop` is set (if given);
// an operation that does not finish is cancelled.
Io complete(HANDLE file, BOOL started, Operation& operation, HANDLE stop, DWORD timeoutMs, DWORD* bytes = nullptr)
{
    if (!started && ::GetLastError() != ERROR_IO_PENDING)
        return Io::failed;
    const HANDLE waits[] = { operation.hEvent, stop };
    const auto woken = ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, timeoutMs);
    DWORD transferred = 0;
    if (woken != WAIT_OBJECT_0)
    {
        ::CancelIoEx(file, &operation);
        ::GetOverlappedResult(file, &operation, &transferred, TRUE);
        return woken == WAIT_OBJECT_0 + 1 ? Io::stopped : Io::timedOut;
    }
    // A message longer than the buffer fails with ERROR_MORE_DATA.
    const bool finished = ::GetOverlappedResult(file, &operation, &transferred, FALSE);
    if (bytes != nullptr)
        *bytes = transferred;
    return finished ? Io::done : Io::failed;
}

// Makes the window that the handler activated (JUCE's toFront: it brings
// the window up and activates it within its own thread) the one the user
// works with.  Windows allows that only to the program the user is busy
// with, or to one it lets: the launch has let this one (see send).
void takeForeground()
{
    if (const HWND active = ::GetActiveWindow())
        ::SetForegroundWindow(active);
}
} // namespace

struct HandOverPipe::Listening
{
    InstanceChannel::RequestHandler onRequest;
    const HANDLE taken = ::CreateEventW(nullptr, FALSE, FALSE, nullptr); // the handler has run
    ~Listening() { ::CloseHandle(taken); }
};

std::unique_ptr<HandOverPipe> HandOverPipe::create(const std::wstring& name, SessionUser& user,
                                                   const juce::String& programName, Timing timing)
{
    const auto requestBytes = static_cast<DWORD>(InstanceRequest::maxBytes(programName));
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                           1, 1, requestBytes, 0, user.onlyThisUser());
    if (pipe == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<HandOverPipe>(new HandOverPipe(pipe, programName, timing));
}

HandOverPipe::HandOverPipe(HANDLE pipe, const juce::String& programName, Timing timing)
    : m_pipe(pipe), m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_programName(programName),
      m_timing(timing)
{
}

HandOverPipe::~HandOverPipe()
{
    stopListening();
    ::CloseHandle(m_pipe);
    ::CloseHandle(m_stop);
}

bool HandOverPipe::listen(InstanceChannel::RequestHandler onRequest)
{
    if (m_pListening != nullptr || m_stopped)
        return false;
    m_pListening = std::make_shared<Listening>();
    m_pListening->onRequest = std::move(onRequest);
    m_server = std::thread([this] { serve(); });
    return true;
}

void HandOverPipe::stopListening()
{
    if (m_stopped)
        return;
    m_stopped = true;
    ::SetEvent(m_stop);
    if (m_server.joinable())
        m_server.join();
    // A launch still connected sees its connection end and tries again;
    // the pipe, no longer connecting anyone, keeps its name for as long as
    // this instance holds its lock.
    ::DisconnectNamedPipe(m_pipe);
    m_pListening.reset();
}

void HandOverPipe::serve()
{
    while (::WaitForSingleObject(m_stop, 0) == WAIT_TIMEOUT && awaitLaunch())
    {
        serveLaunch();
        ::DisconnectNamedPipe(m_pipe);
    }
}

// Whether a launch has connected; false once listening stops, or if the
// pipe cannot connect anyone any more.
bool HandOverPipe::awaitLaunch()
{
    Operation connecting;
    const BOOL started = ::ConnectNamedPipe(m_pipe, &connecting);
    const auto error = started ? ERROR_SUCCESS : ::GetLastError();
    // Connected before it was looked for, or connected and gone again.
    if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)
        return true;
    return complete(m_pipe, started, connecting, m_stop, INFINITE) == Io::done;
}

void HandOverPipe::serveLaunch()
{
    std::vector<char> buffer(InstanceRequest::maxBytes(m_programName));
    Operation reading;
    DWORD received = 0;
    const BOOL started = ::ReadFile(m_pipe, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &reading);
    if (complete(m_pipe, started, reading, m_stop, m_timing.requestTimeoutMs, &received) != Io::done)
        return; // silent, gone, or longer than any request
    const auto commandLine = InstanceRequest::decode(m_programName, std::string_view(buffer.data(), received));
    if (commandLine && handToMessageThread(*commandLine))
        answer();
}

// Runs the handler on the message thread and waits until it has run there.
bool HandOverPipe::handToMessageThread(const juce::String& commandLine)
{
    const std::weak_ptr<Listening> weak = m_pListening;
    const bool posted = juce::MessageManager::callAsync([weak, commandLine] {
        // Listening may have stopped meanwhile.
        if (const auto listening = weak.lock())
        {
            if (listening->onRequest)
                listening->onRequest(commandLine);
            takeForeground();
            ::SetEvent(listening->taken);
        }
    });
    const HANDLE waits[] = { m_pListening->taken, m_stop };
    return posted && ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void HandOverPipe::answer()
{
    Operation writing;
    if (complete(m_pipe, ::WriteFile(m_pipe, &acknowledgement, 1, nullptr, &writing), writing, m_stop,
                 m_timing.requestTimeoutMs)
        != Io::done)
        return;
    // Disconnecting throws away what the launch has not read yet: wait
    // until it closes its end.
    char ignored = 0;
    Operation closing;
    complete(m_pipe, ::ReadFile(m_pipe, &ignored, 1, nullptr, &closing), closing, m_stop, m_timing.requestTimeoutMs);
}

DWORD HandOverPipe::msUntil(ULONGLONG deadline)
{
    const auto now = ::GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
}

HandOverPipe::HandOver HandOverPipe::send(const std::wstring& name, const SessionUser& user, const std::string& request,
                                          ULONGLONG deadline)
{
    // Identification only: a pipe's end may learn who connects, but cannot
    // act as them.
    const HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
    {
        // The user's own pipe always lets the user in.  Otherwise there is
        // none yet (or no more), or it is busy with another launch.
        return ::GetLastError() == ERROR_ACCESS_DENIED ? HandOver::otherUser : HandOver::unreachable;
    }
    const UniqueHandle closer(pipe);
    if (!user.owns(pipe))
        return HandOver::otherUser;

    DWORD mode = PIPE_READMODE_MESSAGE;
    ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    // Windows lets a program take the foreground only when the user is busy
    // with it; the launch that the user has just started may pass that on.
    ULONG instance = 0;
    if (::GetNamedPipeServerProcessId(pipe, &instance))
        ::AllowSetForegroundWindow(instance);

    Operation writing;
    if (complete(pipe, ::WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), nullptr, &writing), writing,
                 nullptr, msUntil(deadline))
        != Io::done)
        return HandOver::notHeard;
    char answer = 0;
    Operation reading;
    DWORD received = 0;
    const auto outcome = complete(pipe, ::ReadFile(pipe, &answer, 1, nullptr, &reading), reading, nullptr,
                                  msUntil(deadline), &received);
    return outcome == Io::done && received == 1 && answer == acknowledgement ? HandOver::taken : HandOver::notHeard;
}
