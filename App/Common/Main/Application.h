#pragma once

#include "includes/includes.h"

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

private:
    MainWindow* m_pMainWindow = nullptr;
};
