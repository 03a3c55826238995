#include "Main/Application.h"
#include "Main/MainWindow.h"
#include "Platform/InstanceChannel.h"

namespace
{
const char* const programName = "KVQUpdateProgram";

// How long a launch waits for the running instance's answer.  Only a hung
// instance makes it wait that long; the launch then ends at JUCE's lock.
constexpr int handOverTimeoutMs = 2000;

// The command line as JUCE gives it to the application: the arguments joined
// by spaces, those with a space quoted.
juce::String commandLineOf(int argc, const char* const* argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8(argv[i]);
        arguments.add(argument.containsChar(' ') && !argument.isQuotedString() ? argument.quoted('"') : argument);
    }
    return arguments.joinIntoString(" ");
}
} // namespace

Application::Application() = default;

Application::~Application() = default;

void Application::initialise(const juce::String&)
{
    // Listening starts before the window exists: a launch in between is
    // answered once the event loop runs, by when the window is there.
    m_pInstanceChannel = InstanceChannel::createListener(
        getApplicationName(), [this](const juce::String& commandLine) { anotherInstanceStarted(commandLine); });
    m_pMainWindow = new MainWindow();
}

void Application::shutdown()
{
    if (m_pInstanceChannel != nullptr)
    {
        delete m_pInstanceChannel;
        m_pInstanceChannel = nullptr;
    }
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
    // JUCE's lock still stops a launch that starts while the running instance
    // is not listening yet.
    return false;
}

void Application::anotherInstanceStarted(const juce::String&)
{
    if (m_pMainWindow != nullptr && m_pMainWindow->isVisible())
        m_pMainWindow->toFront(true);
}

bool Application::handOverToRunningInstance(int argc, const char* const* argv)
{
    return InstanceChannel::sendToRunningInstance(programName, commandLineOf(argc, argv), handOverTimeoutMs);
}
