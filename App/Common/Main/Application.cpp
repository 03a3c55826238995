#include "Main/Application.h"
#include "Main/MainWindow.h"

Application::Application() = default;

Application::~Application() = default;

void Application::initialise(const juce::String&)
{
    m_pMainWindow = new MainWindow();
}

void Application::shutdown()
{
    if (m_pMainWindow != nullptr)
    {
        delete m_pMainWindow;
        m_pMainWindow = nullptr;
    }
}

const juce::String Application::getApplicationName()
{
    return "KVQUpdateProgram";
}

const juce::String Application::getApplicationVersion()
{
    return "0.0.0.1";
}

bool Application::moreThanOneInstanceAllowed()
{
    return false;
}

void Application::anotherInstanceStarted(const juce::String&)
{
    if (m_pMainWindow != nullptr && m_pMainWindow->isVisible())
        m_pMainWindow->toFront(true);
}
