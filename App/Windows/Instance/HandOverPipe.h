#pragma once

#include "Platform/InstanceChannel.h"
#include "Instance/SessionUser.h"

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

// The pipe through which later launches hand their command line to the
// user's instance.  Its name carries the user's SID and session (pipe names
// are one namespace for the whole machine); only the user may open it, and
// a launch talks only to a pipe that the user owns, so no other user can
// hear a launch or answer one.
//
// The instance holds one end of it, the only one the pipe may have, for as
// long as it is the instance.  Launches connect as soon as it exists and
// leave their request in it; a thread of the pipe's own reads the requests
// once listening has begun, one launch at a time, and hands each to the
// message thread; the window that the handler activates there takes the
// foreground that the launch allows it.  When the handler has run, the
// launch gets its answer: one acknowledgement byte.  A request is one message: the program
// name, a zero byte, then the command line in UTF-8.
class HandOverPipe
{
public:
    struct Timing
    {
        // How long a connected launch may take to send its request or to
        // take its answer before the next one is served.
        DWORD requestTimeoutMs = 1000;
    };

    // The instance's end, created as the pipe's first and only one; null
    // while a pipe of that name exists (an instance that is ending, or
    // another user's).
    static std::unique_ptr<HandOverPipe> create(const std::wstring& name, SessionUser& user, const juce::String& programName,
                                                Timing timing);

    // Closes the pipe: launches waiting on it see their connection end.
    ~HandOverPipe();

    // From now on serves requests, handing their command lines to onRequest
    // on the message thread.  Once only.
    bool listen(InstanceChannel::RequestHandler onRequest);

    // Serves no more requests; the pipe stays, answering nobody, so that
    // launches wait.
    void stopListening();

    enum class HandOver { taken, notHeard, unreachable, otherUser };

    // A later launch: hands the request to the pipe of that name if the user
    // owns it, and waits for the answer until the deadline (GetTickCount64).
    // Lets the instance take the foreground, which only the launch the user
    // just started may give.
    static HandOver send(const std::wstring& name, const SessionUser& user, const std::string& request,
                         ULONGLONG deadline);

    // What is left until a deadline on GetTickCount64's clock, as a wait's
    // time-out (never INFINITE).
    static DWORD msUntil(ULONGLONG deadline);

private:
    struct Listening;

    HandOverPipe(HANDLE pipe, const juce::String& programName, Timing timing);

    void serve();
    bool awaitLaunch();
    void serveLaunch();
    bool handToMessageThread(const juce::String& commandLine);
    void answer();

    const HANDLE m_pipe;
    const HANDLE m_stop; // manual-reset: listening ends
    const juce::String m_programName;
    const Timing m_timing;
    std::shared_ptr<Listening> m_pListening; // shared with calls posted to the message thread
    std::thread m_server;
    bool m_stopped = false;

    JUCE_DECLARE_NON_COPYABLE(HandOverPipe)
};
