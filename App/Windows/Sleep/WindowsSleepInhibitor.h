#pragma once

#include "Platform/SleepInhibitor.h"

#include <windows.h>

#include <functional>
#include <vector>

// The sleep inhibitor on Windows, for as long as it lives:
// - the computer and its display stay on while idle: the message thread
//   requires them (SetThreadExecutionState).  Windows lets no program refuse
//   a sleep that the user asks for (Start > Sleep, the lid, the power
//   button), and documents that the request does not stop the screen saver;
// - a shutdown is refused: each of the program's windows gives Windows the
//   reason, which Windows shows to the user who shuts down
//   (ShutdownBlockReasonCreate), and answers WM_QUERYENDSESSION with FALSE.
//   JUCE's own answer would be to quit, in mid-update, so the windows are
//   subclassed meanwhile; afterwards JUCE answers again.
//
// The windows are the program's top-level windows when it is created
// (created and destroyed on the message thread, which made them).
class WindowsSleepInhibitor : public SleepInhibitor
{
public:
    // The calls that reach the system; tests give their own.
    struct System
    {
        std::function<EXECUTION_STATE(EXECUTION_STATE)> setThreadExecutionState = ::SetThreadExecutionState;
        std::function<BOOL(HWND, LPCWSTR)> createShutdownBlockReason = ::ShutdownBlockReasonCreate;
        std::function<BOOL(HWND)> destroyShutdownBlockReason = ::ShutdownBlockReasonDestroy;
    };

    static constexpr EXECUTION_STATE keepAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
    static constexpr EXECUTION_STATE releaseAwake = ES_CONTINUOUS;

    explicit WindowsSleepInhibitor(const juce::String& reason);
    WindowsSleepInhibitor(const juce::String& reason, System system);
    ~WindowsSleepInhibitor() override;

    // The windows that refuse a shutdown now.
    const std::vector<HWND>& refusingWindows() const { return m_windows; }

private:
    static LRESULT CALLBACK refuseEndOfSession(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR id, DWORD_PTR self);
    void release(HWND window);

    const System m_system;
    std::vector<HWND> m_windows;
};
