/*
 * Keeps the machine awake and refuses a shutdown from construction to destruction. The constructor
 * sets the execution state first, so the machine stays awake even if the window cannot be made,
 * and the destructor undoes both. Construct and destroy on one thread: the execution state belongs
 * to the calling thread, and DestroyWindow fails from another.
 */
#include "Sleep/ConsoleSleepInhibitor.h"

#include "Process/WideText.h"
#include "Sleep/WindowsSleepInhibitor.h"

namespace
{
const wchar_t* const windowClass = L"KVQ-T5 update in progress";

ATOM registerWindowClass(WNDPROC procedure)
{
    // The static registers the class once per process; registering the name again would fail with
    // 0, which the constructor takes as having no window.
    static const ATOM atom = [procedure] {
        WNDCLASSW description {};
        description.lpfnWndProc = procedure;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = windowClass;
        return ::RegisterClassW(&description);
    }();
    return atom;
}
} // namespace

std::unique_ptr<SleepInhibitor> SleepInhibitor::createForConsole(const juce::String& reason)
{
    return std::make_unique<ConsoleSleepInhibitor>(reason);
}

ConsoleSleepInhibitor::ConsoleSleepInhibitor(const juce::String& reason)
{
    ::SetThreadExecutionState(WindowsSleepInhibitor::keepAwake);
    if (registerWindowClass(windowProcedure) == 0)
        return;
    // Top-level (not message-only, which hears no broadcast), never shown.
    m_window = ::CreateWindowExW(0, windowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    if (m_window != nullptr)
        ::ShutdownBlockReasonCreate(m_window, WideText::fromString(reason).c_str());
}

ConsoleSleepInhibitor::~ConsoleSleepInhibitor()
{
    if (m_window != nullptr)
    {
        ::ShutdownBlockReasonDestroy(m_window);
        ::DestroyWindow(m_window);
    }
    ::SetThreadExecutionState(WindowsSleepInhibitor::releaseAwake);
}

LRESULT CALLBACK ConsoleSleepInhibitor::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The default answer, TRUE, would let the session end.
    if (message == WM_QUERYENDSESSION)
        return FALSE;
    return ::DefWindowProcW(window, message, wParam, lParam);
}
