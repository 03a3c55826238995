#pragma once

#include "includes/includes.h"

class InstanceChannel;
class MainWindow;

// The application object: one instance per user session, one window.
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

    // Hands this launch's command line to the instance that already runs for
    // this user.  True when it took it: this launch has nothing left to do.
    static bool handOverToRunningInstance(int argc, const char* const* argv);

private:
    MainWindow* m_pMainWindow = nullptr;
    // Hears later launches; JUCE's own notice of them never comes on Linux.
    InstanceChannel* m_pInstanceChannel = nullptr;
};
