#pragma once

#include "includes/includes.h"

class InstanceChannel;
class MainWindow;

// The application object: one instance per user, one window.
class Application : public juce::JUCEApplication
{
public:
    static constexpr const char* programName = "KVQUpdateProgram";

    Application();
    ~Application() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

    // The process's main, for the program and its variants: makes the
    // arguments well-formed UTF-8, claims this user's one instance of
    // `name` (a later launch hands its command line to the running one and
    // ends here, before JUCE opens the display), then runs the application
    // that `create` makes.  Returns the process's exit status.
    static int main(int argc, char* argv[], const juce::String& name, juce::JUCEApplicationBase* (*create)());

private:
    MainWindow* m_pMainWindow = nullptr;

    // The instance that main claimed, for as long as JUCE runs; it hears
    // later launches (JUCE's own notice of them never comes on Linux).
    static InstanceChannel* m_pInstanceChannel;
};
