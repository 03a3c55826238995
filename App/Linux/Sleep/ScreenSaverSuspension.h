#pragma once

// Keeps the X screen saver (and with it the display's power saving) off for
// its lifetime, through JUCE, which suspends it with the XScreenSaver
// extension.  A blank screen during an update looks like a hang, and some
// desktops lock or suspend once the screen saver has started.
//
// JUCE hands the call to Xlib without looking whether a display is open, and
// Xlib then dereferences a null display; so without one nothing is done.
// Message thread only.
class ScreenSaverSuspension
{
public:
    ScreenSaverSuspension();
    // Lets the screen saver run again, if it was this object that stopped it.
    ~ScreenSaverSuspension();

    ScreenSaverSuspension(const ScreenSaverSuspension&) = delete;
    ScreenSaverSuspension& operator=(const ScreenSaverSuspension&) = delete;

    // Whether this object turned the screen saver off.
    bool isSuspending() const noexcept { return m_suspending; }

private:
    static bool hasDisplay();

    bool m_suspending = false;
};
