/*
 * Keeps the system awake and refuses the end of the session while a WindowsSleepInhibitor exists.
 * The constructor subclasses the program's windows of that moment, and later ones are not covered;
 * refuseEndOfSession then answers for them. m_windows holds the windows still to be undone by
 * release(), which runs from the destructor or when a window is destroyed earlier. Windows allows
 * subclassing only from the window's own thread, so the object has to be made and deleted there.
 */
#include "Sleep/WindowsSleepInhibitor.h"
#include "Process/WideText.h"

#include <commctrl.h>

#include <algorithm>

namespace
{
// The program's own top-level windows; menus and other passing windows are
// left out.
std::vector<HWND> programWindows()
{
    std::vector<HWND> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        const auto* peer = desktop.getComponent(i)->getPeer();
        if (peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
            windows.push_back(static_cast<HWND>(peer->getNativeHandle()));
    }
    return windows;
}
} // namespace

WindowsSleepInhibitor::WindowsSleepInhibitor(const juce::String& reason) : WindowsSleepInhibitor(reason, System {})
{
}

WindowsSleepInhibitor::WindowsSleepInhibitor(const juce::String& reason, System system) : m_system(std::move(system))
{
    m_system.setThreadExecutionState(keepAwake);
    const auto text = WideText::fromString(reason);
    for (const auto window : programWindows())
    {
        // The object's address serves as the subclass id, which keeps two inhibitors on one window
        // apart, and as the data handed back to the callback. A window that cannot be subclassed
        // gets no shutdown reason either.
        if (!::SetWindowSubclass(window, refuseEndOfSession, reinterpret_cast<UINT_PTR>(this),
                                 reinterpret_cast<DWORD_PTR>(this)))
            continue;
        m_windows.push_back(window);
        m_system.createShutdownBlockReason(window, text.c_str());
    }
}

WindowsSleepInhibitor::~WindowsSleepInhibitor()
{
    // release() removes the window from m_windows, which ends this loop and would invalidate an
    // iterator over the list.
    while (!m_windows.empty())
        release(m_windows.back());
    m_system.setThreadExecutionState(releaseAwake);
}

void WindowsSleepInhibitor::release(HWND window)
{
    ::RemoveWindowSubclass(window, refuseEndOfSession, reinterpret_cast<UINT_PTR>(this));
    m_system.destroyShutdownBlockReason(window);
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
}

LRESULT CALLBACK WindowsSleepInhibitor::refuseEndOfSession(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                           UINT_PTR, DWORD_PTR self)
{
    if (message == WM_QUERYENDSESSION)
        return FALSE;
    // A subclass must be gone before its window is.
    if (message == WM_NCDESTROY)
        reinterpret_cast<WindowsSleepInhibitor*>(self)->release(window);
    return ::DefSubclassProc(window, message, wParam, lParam);
}

std::unique_ptr<SleepInhibitor> SleepInhibitor::create(const juce::String& reason)
{
    return std::make_unique<WindowsSleepInhibitor>(reason);
}
