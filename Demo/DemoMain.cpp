// The demo build: the program itself, with an emulated controller in place
// of the system's HID devices and a second window that plugs it in, pulls it
// out and makes it misbehave.
#include "includes/includes.h"
#include "Main/Application.h"

#include "DemoControlWindow.h"
#include "EmulatedHid.h"

#include <memory>

namespace
{
// Its own name: a demo runs beside the program, not in its place.
const char* const demoName = "KVQUpdateProgramDemo";

class DemoApplication : public Application
{
public:
    void initialise(const juce::String& commandLine) override
    {
        // The device link looks for devices when the window is made.
        m_hid = std::make_unique<EmulatedHid>();
        m_install = std::make_unique<HidAccess::ScopedInstall>(*m_hid);
        Application::initialise(commandLine);
        m_control = std::make_unique<DemoControlWindow>(*m_hid);
    }

    void shutdown() override
    {
        // The updater first: its transfer ends with the controller still
        // there, as the program's does.  The device link is finalised with
        // the window; the emulated controller and the backend go after.
        Application::shutdown();
        m_control.reset();
        m_install.reset();
        m_hid.reset();
    }

    const juce::String getApplicationName() override { return demoName; }

private:
    std::unique_ptr<EmulatedHid> m_hid;
    std::unique_ptr<HidAccess::ScopedInstall> m_install;
    std::unique_ptr<DemoControlWindow> m_control;
};
} // namespace

int main(int argc, char* argv[])
{
    return Application::main(argc, argv, demoName, []() -> juce::JUCEApplicationBase* { return new DemoApplication(); });
}
