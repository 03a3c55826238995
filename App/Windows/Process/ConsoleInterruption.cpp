#include "Process/ConsoleInterruption.h"

#include <atomic>
#include <mutex>

namespace
{
// One object at a time; the handler thread may outlive it.
std::mutex lock;
Interruption::Handler current;
// Signalled while no object lives: a closing console's handler returns.
HANDLE stopped = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);

constexpr DWORD CLOSE_GRACE_MS = 4500;

std::atomic<bool> requested { false };

void request()
{
    requested = true;
    juce::MessageManager::callAsync([] {
        Interruption::Handler handler;
        {
            const std::lock_guard<std::mutex> guard(lock);
            handler = current;
        }
        if (handler)
            handler();
    });
}
} // namespace

std::unique_ptr<Interruption> Interruption::install(Handler handler)
{
    return std::make_unique<ConsoleInterruption>(std::move(handler));
}

ConsoleInterruption::ConsoleInterruption(Handler handler)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        current = std::move(handler);
    }
    requested = false;
    ::ResetEvent(stopped);
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

ConsoleInterruption::~ConsoleInterruption()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        current = nullptr;
    }
    ::SetEvent(stopped);
    ::SetConsoleCtrlHandler(onControl, FALSE);
}

bool ConsoleInterruption::wasRequested() const
{
    return requested.load();
}

BOOL WINAPI ConsoleInterruption::onControl(DWORD type)
{
    switch (type)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            request();
            return TRUE;
        // (A log off or a shutdown reaches a program that has windows, as
        // JUCE's message window is, as a window message instead.)
        case CTRL_CLOSE_EVENT:
            request();
            ::WaitForSingleObject(stopped, CLOSE_GRACE_MS);
            return TRUE;
        default:
            return FALSE;
    }
}
