#include "Instance/WindowsInstanceChannel.h"
#include "Platform/Diagnostic.h"
#include "Platform/InstanceRequest.h"
#include "Process/WideText.h"

#include <algorithm>

namespace
{
// The program starts, but will not hear the user's later launches.
InstanceChannel::Claim startUnheard(const juce::String& programName, const char* why,
                                    std::unique_ptr<InstanceChannel> channel = nullptr)
{
    Platform::writeDiagnosticLine(programName + ": " + why + "; starting without hearing later launches");
    return { InstanceChannel::Launch::first, std::move(channel) };
}

// The instance's end of the pipe.  The pipe of an instance that has only just
// ended may still be closing: its name is waited for a moment.
std::unique_ptr<HandOverPipe> createPipe(const std::wstring& name, SessionUser& user, const juce::String& programName,
                                         const WindowsInstanceChannel::Options& options)
{
    const auto graceEnd = ::GetTickCount64() + options.pipeGraceMs;
    for (;;)
    {
        if (auto pipe = HandOverPipe::create(name, user, programName, options.pipeTiming))
            return pipe;
        if (::GetTickCount64() >= graceEnd)
            return nullptr;
        ::Sleep(std::min(options.retryIntervalMs, HandOverPipe::msUntil(graceEnd)));
    }
}
} // namespace

WindowsInstanceChannel::WindowsInstanceChannel(std::unique_ptr<InstanceLock> lock, std::unique_ptr<HandOverPipe> pipe)
    : m_pLock(std::move(lock)), m_pPipe(std::move(pipe))
{
}

// The pipe goes before the mutex: a launch that gets the mutex finds the
// pipe's name free.
WindowsInstanceChannel::~WindowsInstanceChannel()
{
    m_pPipe.reset();
    m_pLock.reset();
}

bool WindowsInstanceChannel::listen(RequestHandler onRequest)
{
    // The requests are handed to the message thread through JUCE's queue.
    if (m_pPipe == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;
    return m_pPipe->listen(std::move(onRequest));
}

void WindowsInstanceChannel::stopListening()
{
    if (m_pPipe != nullptr)
        m_pPipe->stopListening();
}

std::wstring WindowsInstanceChannel::mutexNameFor(const juce::String& programName, const SessionUser& user)
{
    return L"Local\\" + WideText::fromString(programName) + L".instance." + user.sidText();
}

std::wstring WindowsInstanceChannel::pipeNameFor(const juce::String& programName, const SessionUser& user)
{
    return L"\\\\.\\pipe\\" + WideText::fromString(programName) + L".instance." + user.sidText() + L"."
         + std::to_wstring(user.sessionId());
}

InstanceChannel::Claim WindowsInstanceChannel::claimWith(const juce::String& programName,
                                                         const juce::String& commandLine, int timeoutMs,
                                                         const Options& options)
{
    const auto deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(0, timeoutMs));
    auto user = SessionUser::ofThisProcess();
    if (!user)
        return startUnheard(programName, "the user of this process is unknown");
    auto opening = InstanceLock::open(mutexNameFor(programName, *user), *user);
    if (opening.lock == nullptr && opening.nameIsAnotherUsers)
    {
        // Without the instance's name this launch cannot tell whether the
        // user's instance runs: started, it could be a second one holding
        // the controller.  It ends, as beside an instance that does not answer.
        Platform::writeDiagnosticLine(programName + ": " + opening.refusal
                                      + "; ending, so that two instances never hold the controller");
        return { Launch::unanswered, nullptr };
    }
    if (opening.lock == nullptr)
        return startUnheard(programName, opening.refusal);

    const auto pipeName = pipeNameFor(programName, *user);
    const auto request = InstanceRequest::encode(programName, commandLine);
    bool pipeTaken = false;
    for (;;)
    {
        if (opening.lock->waitUntilHeld(0))
        {
            auto pipe = createPipe(pipeName, *user, programName, options);
            const bool hears = pipe != nullptr;
            std::unique_ptr<InstanceChannel> channel(new WindowsInstanceChannel(std::move(opening.lock), std::move(pipe)));
            if (!hears)
                return startUnheard(programName, "another user holds the name of this user's hand-over pipe",
                                    std::move(channel));
            return { Launch::first, std::move(channel) };
        }

        switch (HandOverPipe::send(pipeName, *user, request, deadline))
        {
            case HandOverPipe::HandOver::taken:
                return { Launch::handedOver, nullptr };
            case HandOverPipe::HandOver::otherUser:
                // This user's instance runs, unheard: this launch must not
                // become a second one beside it.  It waits, as for an
                // instance that does not answer, in case the instance ends.
                pipeTaken = true;
                break;
            case HandOverPipe::HandOver::notHeard:
            case HandOverPipe::HandOver::unreachable:
                pipeTaken = false;
                break;
        }
        if (::GetTickCount64() >= deadline)
        {
            if (pipeTaken)
                Platform::writeDiagnosticLine(programName + ": another user holds the name of this user's hand-over pipe");
            return { Launch::unanswered, nullptr };
        }
        // The instance is not listening yet, or is ending: try again soon,
        // or at once when the mutex comes free.
        opening.lock->waitUntilHeld(std::min(options.retryIntervalMs, HandOverPipe::msUntil(deadline)));
    }
}

InstanceChannel::Claim InstanceChannel::claim(const juce::String& programName, const juce::String& commandLine,
                                              int timeoutMs)
{
    return WindowsInstanceChannel::claimWith(programName, commandLine, timeoutMs, {});
}
