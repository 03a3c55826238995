#pragma once

#include "Platform/SleepInhibitor.h"

#include <windows.h>

// The sleep inhibitor of a program without a window of its own: the
// computer and its display stay on while idle (SetThreadExecutionState), and
// a shutdown is refused with the reason, as the window program refuses it.
// Windows asks only top-level windows whether it may end the session, so a
// hidden one is made for that; it belongs to the message thread, whose loop
// hands it its messages.
class ConsoleSleepInhibitor : public SleepInhibitor
{
public:
    explicit ConsoleSleepInhibitor(const juce::String& reason);
    ~ConsoleSleepInhibitor() override;

    // The hidden window that refuses the end of the session; null if it
    // could not be made.
    HWND window() const noexcept { return m_window; }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
};
