#include "Main/MainWindow.h"
#include "MainComponent/MainComponent.h"
#include "Platform/DesktopScale.h"

MainWindow::MainWindow()
    : juce::ResizableWindow("KVQUpdateProgram", true)
{
    m_pMainComponent = new MainComponent();
    // On a desktop that asks for larger text everything is drawn larger alike.
    // Before the window takes its size: a change of scale later would keep
    // the window's pixels and shrink its content.
    DesktopScale::apply(*m_pMainComponent);
    // Owned (deleted with the window or by a later content) and followed:
    // the window takes the content's size, now and whenever it changes.
    // JUCE 7's name for setContentComponent(component, true, true).
    setContentOwned(m_pMainComponent, true);
    centreWithSize(getWidth(), getHeight());
    setAlwaysOnTop(true);
    setVisible(true);
    // Last, once the content is placed: dropping the window's own border
    // stretches the content over the whole window.
    setUsingNativeTitleBar(true);
    // The window is not resizable: JUCE keeps its size fixed in the hints it
    // gives the window manager (with this project's JUCE patch, also after it
    // moves the window).
}

MainWindow::~MainWindow()
{
    // The window goes from the screen at once (JUCE waits for the X server
    // to destroy it), before the content ends a transfer in progress.
    removeFromDesktop();
    // The content component is owned by the window and deleted with it.
    m_pMainComponent = nullptr;
}

// The window holds the keyboard focus (no widget of the screens takes it):
// the screen decides what a key does.
bool MainWindow::keyPressed(const juce::KeyPress& key)
{
    return m_pMainComponent->keyPressed(key);
}

void MainWindow::userTriedToCloseWindow()
{
    m_pMainComponent->quitCommand();
}
