#pragma once

#include "Platform/InstanceChannel.h"
#include "Instance/HandOverPipe.h"
#include "Instance/InstanceLock.h"

#include <memory>
#include <string>

// The instance channel on Windows.
//
// The instance: whoever holds the mutex Local\<program>.instance.<SID>, in
// the session's own folder of objects (InstanceLock).  The hand-over: the
// pipe \\.\pipe\<program>.instance.<SID>.<session> (HandOverPipe).  Both are
// made owned by the user and open to the user alone, and a launch uses
// neither unless the user owns it.  So no other user, in this session or
// another, can stop a launch, hear one or answer one: a launch that finds
// another user's object under either name starts anyway, without hearing
// later launches, and says so (Platform::writeDiagnosticLine).  Only while
// the user's own instance runs unheard (another user took its pipe's name
// before it) does a later launch end unanswered, as it would beside an
// instance that does not answer, so that the user never has two instances
// holding the controller.  The same user's sessions each have an instance
// of their own.
//
// A launch first waits for the mutex, on a thread of the lock's own, while
// it tries to hand its request over through the pipe, until its time-out.
// The one that gets the mutex creates the pipe; from then on later launches
// connect and leave their request in it, to be answered once the program
// listens.  An ending instance (stopListening) answers no more launches but
// keeps its mutex and its pipe until the channel is deleted at the end of
// the process.
class WindowsInstanceChannel : public InstanceChannel
{
public:
    struct Options
    {
        // How soon a waiting launch tries to hand over again.
        DWORD retryIntervalMs = 10;
        // How long the instance waits for the pipe's name to become free (an
        // instance that has just ended may still be closing its pipe) before
        // it counts as another user's.
        DWORD pipeGraceMs = 250;
        HandOverPipe::Timing pipeTiming;
    };

    ~WindowsInstanceChannel() override;

    bool listen(RequestHandler onRequest) override;
    void stopListening() override;

    static Claim claimWith(const juce::String& programName, const juce::String& commandLine, int timeoutMs,
                           const Options& options);

    // The names of the user's instance of programName.
    static std::wstring mutexNameFor(const juce::String& programName, const SessionUser& user);
    static std::wstring pipeNameFor(const juce::String& programName, const SessionUser& user);

private:
    WindowsInstanceChannel(std::unique_ptr<InstanceLock> lock, std::unique_ptr<HandOverPipe> pipe);

    std::unique_ptr<InstanceLock> m_pLock;
    std::unique_ptr<HandOverPipe> m_pPipe; // null where another user holds its name
};
