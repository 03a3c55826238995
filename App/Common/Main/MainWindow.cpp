#include "Main/MainWindow.h"
#include "MainComponent/MainComponent.h"

MainWindow::MainWindow()
    : juce::ResizableWindow("KVQUpdateProgram", true)
{
    m_pMainComponent = new MainComponent();
    setContentComponent(m_pMainComponent, true, true);
    centreWithSize(getWidth(), getHeight());
    setAlwaysOnTop(true);
    setVisible(true);
    setUsingNativeTitleBar(true);
}

MainWindow::~MainWindow()
{
    // The content component is owned by the window and deleted with it.
    m_pMainComponent = nullptr;
}
