#include "Main/Application.h"
#include "Main/MainWindow.h"
#include "OutsideText/OutsideText.h"
#include "Platform/ApplicationEntry.h"
#include "Platform/Diagnostic.h"
#include "Platform/InstanceChannel.h"

InstanceChannel* Application::m_pInstanceChannel = nullptr;

namespace
{
// How long a launch waits for the running instance to take its command
// line.  An instance that has only just started answers once its window is
// up; only a hung one makes a launch wait this long.
constexpr int handOverTimeoutMs = 5000;
} // namespace

Application::Application() = default;

Application::~Application() = default;

void Application::initialise(const juce::String&)
{
    // Listening starts before the window exists: a launch in between is
    // answered once the event loop runs, by when the window is there.
    if (m_pInstanceChannel != nullptr)
        m_pInstanceChannel->listen([this](const juce::String& commandLine) { anotherInstanceStarted(commandLine); });

    // Without a display there is no screen to place the window on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        Platform::writeDiagnosticLine("KVQUpdateProgram: no display to open the window on (is DISPLAY set?)");
        setApplicationReturnValue(1);
        quit();
        return;
    }
    m_pMainWindow = new MainWindow();
}

void Application::shutdown()
{
    // Later launches wait until the process ends, so that no new instance
    // opens the controller while this one still holds it.
    if (m_pInstanceChannel != nullptr)
        m_pInstanceChannel->stopListening();
    if (m_pMainWindow != nullptr)
    {
        delete m_pMainWindow;
        m_pMainWindow = nullptr;
    }
}

const juce::String Application::getApplicationName()
{
    return programName;
}

const juce::String Application::getApplicationVersion()
{
    return "0.0.0.1";
}

bool Application::moreThanOneInstanceAllowed()
{
    // The user's instance is decided in main, before JUCE starts.  JUCE's
    // own lock would be one file in /var/tmp shared by every user.
    return true;
}

void Application::anotherInstanceStarted(const juce::String&)
{
    if (m_pMainWindow != nullptr && m_pMainWindow->isVisible())
        m_pMainWindow->toFront(true);
}

int Application::main(int argc, char* argv[], const juce::String& name, juce::JUCEApplicationBase* (*create)())
{
    Platform::openClosedStandardStreams();
    // JUCE decodes the arguments without checking them, and not only here:
    // the cleaned copies take the originals' place in argv.
    OutsideText::makeArgumentsWellFormed(argc, argv);

    auto claim = InstanceChannel::claim(name, Platform::getCommandLine(argc, argv), handOverTimeoutMs);
    if (claim.launch == InstanceChannel::Launch::handedOver)
        return 0;
    if (claim.launch == InstanceChannel::Launch::unanswered)
    {
        Platform::writeDiagnosticLine(name + ": already running for this user, but not answering");
        return 1;
    }

    // The channel holds the instance until the process ends.
    m_pInstanceChannel = claim.channel.get();
    juce::JUCEApplicationBase::createInstance = create;
    const int status = Platform::runJuceApplication(argc, argv);
    m_pInstanceChannel = nullptr;
    return status;
}
