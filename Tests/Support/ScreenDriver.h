#pragma once

#include "includes/includes.h"
#include "MainComponent/MainComponent.h"

#include "EmulatedController.h"
#include "EmulatedHid.h"

#include <memory>
#include <optional>

// Brings the real MainComponent to each of its screens the way a user gets
// there: a language chosen in the language box, OK and Start clicked, an
// emulated controller plugged in (or not), an update file that is valid or
// broken.  The component sits in a parent of the main window's content size,
// whose name the component sets as the window title.  Message thread.
//
//     ScreenDriver driver;
//     if (driver.show(ScreenDriver::Screen::ready, 11))
//         auto image = driver.snapshot();
class ScreenDriver
{
public:
    enum class Screen
    {
        language,
        fileError,
        notConnected,
        noAccess,       // not connected: the controller is there, this user may not open it
        ready,
        updating,
        complete,
        error,
        busy            // another program is updating the controller
    };
    static constexpr Screen allScreens[] = { Screen::language, Screen::notConnected, Screen::noAccess,
                                             Screen::fileError, Screen::ready,       Screen::updating,
                                             Screen::complete,  Screen::error,       Screen::busy };

    // The content area of the program's window on JUCE 7 Linux: the window
    // stretches the component over it.
    static constexpr int CONTENT_WIDTH = 422;
    static constexpr int CONTENT_HEIGHT = 172;

    // What the ready screen shows: version 1.00 on the controller, 1.23 in
    // the update file.
    static constexpr int DEVICE_VERSION_NUMBER = 0x0100;
    static constexpr int UPDATE_VERSION = 123;
    // The updating screen is held where the progress bar shows this share.
    static constexpr int UPDATING_PERCENT = 42;

    ScreenDriver();
    ~ScreenDriver();

    // A new MainComponent brought to `screen` in `language`; false (with the
    // reason in failure()) when it did not get there in time.  The previous
    // component, if any, is ended first.
    bool show(Screen screen, int language);
    // Ends the current component cleanly (its worker included).
    void end();

    MainComponent& component() { return *m_component; }
    juce::Component& window() { return m_window; }
    EmulatedHid& hid() { return m_hid; }
    const juce::String& failure() const { return m_failure; }

    // The window's content as the user sees it: the component and its
    // widgets, drawn at the given desktop scale.
    juce::Image snapshot(float scale = 1.0f);

    static const char* name(Screen screen);

private:
    bool fail(const juce::String& why);
    void writeUpdateFile(Screen screen);
    bool click(juce::Button* button, MainComponent::UpdaterStatus_t expected);
    bool chooseLanguage(int language);

    EmulatedHid m_hid;
    std::unique_ptr<HidAccess::ScopedInstall> m_install;
    juce::File m_folder;
    juce::Component m_window;
    std::shared_ptr<EmulatedController> m_controller;
    std::unique_ptr<MainComponent> m_component;
    juce::String m_failure;
};
